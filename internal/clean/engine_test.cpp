#include "internal/clean/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "internal/clean/fake_system.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using namespace std::chrono_literals;

struct Call {
  int done, total;
  std::string label;
  bool operator==(const Call&) const = default;
};

// Records progress calls; the scan serialises them, the lock makes that
// checkable under ThreadSanitizer too.
struct Recorder {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<Call> calls;

  ProgressFunc func() {
    return [this](int done, int total, const std::string& label) {
      std::lock_guard lock(mu);
      calls.push_back({done, total, label});
      changed.notify_all();
    };
  }
  bool saw(const std::string& label) {
    for (const Call& c : calls)
      if (c.label == label) return true;
    return false;
  }
};

Rule rule(std::string id, Scanner scan, bool defaultOn = true) {
  return Rule{.ID = id,
              .Name = id + " 이름",
              .Desc = id + " 설명",
              .Icon = "box",
              .Action = Action::Delete,
              .DefaultOn = defaultOn,
              .Scan = std::move(scan)};
}

Scanner returning(std::vector<Item> items) {
  return [items](Ctx&) -> errors::ErrorOr<std::vector<Item>> { return items; };
}

Item item(std::string name, int64_t size, std::vector<std::string> paths = {}, bool checked = true) {
  Item it{.Name = name, .Size = size, .Checked = checked};
  for (const std::string& p : paths)
    it.Paths.push_back(Target{.Path = p, .Size = size / std::max<int64_t>(1, paths.size())});
  return it;
}

std::shared_ptr<Engine> engineWith(std::vector<Rule> rules, std::shared_ptr<FakeSystem> sys = nullptr) {
  if (!sys) sys = std::make_shared<FakeSystem>();
  return NewWith(sys, std::move(rules), Env{.OS = OS::Darwin, .Home = "/nonexistent/home"});
}

TEST(Scan, WithoutRulesStillReportsAndTakesAnID) {
  auto e = engineWith({});
  Recorder rec;
  Report r = e->Scan(rec.func());
  EXPECT_EQ(rec.calls, (std::vector<Call>{{0, 1, "설치된 프로그램 확인 중"}}));
  EXPECT_TRUE(r.Categories.empty());
  EXPECT_EQ(r.Total, 0);
  EXPECT_EQ(r.ID, 1);
  EXPECT_EQ(e->newReportID(), 2);  // one counter for every kind of report
  EXPECT_EQ(e->Scan().ID, 3);      // no callback: nothing reported, nothing breaks
}

TEST(Scan, FailingScannersBecomeTheirCategorysError) {
  auto e = engineWith({
      rule("ok", returning({item("a", 100, {"/p/a"})})),
      rule("returns",
           [](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
             ctx.addDenied(2);
             return errors::Fail(errors::New("disk gone"));
           }),
      rule("throws",
           [](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
             ctx.addDenied(1);
             throw std::runtime_error("boom");
           }),
      rule("missing", Scanner{}),
  });
  Report r = e->Scan();
  ASSERT_EQ(r.Categories.size(), 4u);
  struct Want {
    const char* id;
    const char* error;
    int denied;
  } wants[] = {
      {"ok", "", 0},
      {"returns", "검사 중 오류가 발생했습니다: disk gone", 2},
      {"throws", "검사 중 오류가 발생했습니다: boom", 1},
      {"missing", "검사 중 오류가 발생했습니다: ", 0},
  };
  for (size_t i = 0; i < 4; ++i) {
    const Category& c = r.Categories[i];
    EXPECT_EQ(c.ID, wants[i].id);  // still in rule position
    EXPECT_TRUE(c.Error.starts_with(wants[i].error)) << c.Error;
    EXPECT_EQ(c.Denied, wants[i].denied) << c.ID;
    if (i > 0) {
      EXPECT_TRUE(c.Items.empty()) << c.ID;
      EXPECT_EQ(c.Size, 0) << c.ID;
    }
  }
  EXPECT_EQ(r.Categories[0].Name, "ok 이름");
  EXPECT_EQ(r.Categories[0].Desc, "ok 설명");
  EXPECT_EQ(r.Categories[0].Icon, "box");
  EXPECT_EQ(r.Categories[0].Action, Action::Delete);
  EXPECT_TRUE(r.Categories[0].DefaultOn);
  EXPECT_EQ(r.Total, 100);
}

TEST(Scan, SortsStablyNumbersAndClearsChecks) {
  auto at = [](std::string name, int64_t size, bool checked = true) {
    return item(name, size, {"/p/" + name}, checked);
  };
  Item locked = at("locked", 5);
  locked.Locked = true;
  auto e = engineWith({
      rule("app-cache",
           returning({at("a", 10), at("b", 30), at("c", 10), at("d", 20), at("off", 1, false), locked})),
      rule("trash", returning({at("t1", 7), at("t2", 9)}), /*defaultOn=*/false),
  });
  Report r = e->Scan();
  const auto& items = r.Categories[0].Items;
  std::vector<std::string> got;
  for (const Item& it : items) got.push_back(it.ID + " " + it.Name + (it.Checked ? " checked" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"app-cache/0 b checked", "app-cache/1 d checked",
                                           "app-cache/2 a checked", "app-cache/3 c checked",
                                           "app-cache/4 locked", "app-cache/5 off"}));
  EXPECT_EQ(r.Categories[0].Size, 76);
  for (const Item& it : r.Categories[1].Items) EXPECT_FALSE(it.Checked) << it.ID;
  EXPECT_EQ(r.Categories[1].Items[0].ID, "trash/0");
  EXPECT_EQ(r.Total, 76 + 16);
}

TEST(Scan, TotalFollowsDeduplication) {
  auto e = engineWith({
      rule("app-cache", returning({item("cache", 10, {"/p/shared"}), item("bare", 50)})),
      rule("leftovers", returning({item("left", 10, {"/p/shared"})})),
  });
  Report r = e->Scan();
  EXPECT_TRUE(r.Categories[0].Items.size() == 1 && r.Categories[0].Items[0].Name == "bare");
  EXPECT_EQ(r.Categories[0].Size, 0);  // items without targets add nothing
  EXPECT_EQ(r.Categories[1].Size, 10);
  EXPECT_EQ(r.Total, 10);
}

TEST(Dedupe, LeftoversFirstThenRuleAndItemOrder) {
  auto cat = [](std::string id, std::vector<Item> items) {
    for (size_t i = 0; i < items.size(); ++i) items[i].ID = id + "/" + std::to_string(i);
    return Category{.ID = id, .Items = std::move(items)};
  };
  Item two = item("two", 12, {"/p/taken", "/p/own"});  // six bytes each
  Item inflated = item("inflated", 100, {"/p/solo"});  // the scanner's size is kept when nothing is dropped
  std::vector<Category> cats{
      cat("app-cache", {item("cache", 4, {"/p/left"}), item("first", 6, {"/p/taken"}), inflated}),
      cat("leftovers", {item("left", 4, {"/p/left"})}),
      cat("logs", {item("gone", 6, {"/p/taken"}), two, item("none", 3), item("dup", 8, {"/p/d", "/p/d"})}),
  };
  dedupe(cats);
  auto names = [](const Category& c) {
    std::vector<std::string> out;
    for (const Item& it : c.Items) out.push_back(it.ID + "=" + std::to_string(it.Size));
    return out;
  };
  EXPECT_EQ(cats[0].ID, "app-cache");  // the list keeps rule order
  EXPECT_EQ(names(cats[0]), (std::vector<std::string>{"app-cache/1=6", "app-cache/2=100"}));
  EXPECT_EQ(names(cats[1]), (std::vector<std::string>{"leftovers/0=4"}));
  EXPECT_EQ(names(cats[2]), (std::vector<std::string>{"logs/1=6", "logs/2=3", "logs/3=4"}));
  EXPECT_EQ(cats[2].Items[0].Paths.size(), 1u);
  EXPECT_EQ(cats[2].Items[0].Paths[0].Path, "/p/own");
  EXPECT_EQ(cats[2].Items[2].Paths.size(), 1u);
  EXPECT_EQ(cats[0].Size, 106);
  EXPECT_EQ(cats[1].Size, 4);
  EXPECT_EQ(cats[2].Size, 10);  // "none" has no targets and adds nothing
}

TEST(Dedupe, EmptiedCategoryHasAnEmptyList) {
  std::vector<Category> cats{Category{.ID = "a", .Items = {item("x", 1, {"/p"})}},
                             Category{.ID = "b", .Items = {item("y", 1, {"/p"})}, .Size = 1}};
  dedupe(cats);
  EXPECT_TRUE(cats[1].Items.empty());
  EXPECT_EQ(cats[1].Size, 0);
  EXPECT_EQ(jsonText(cats[1]).find(R"("items":[])") != std::string::npos, true);
}

// Ten rules whose scanners hold their slot until four run together: the scan
// must reach four and never more.
TEST(ScanConcurrency, AtMostFourRulesRunAtOnce) {
  std::mutex mu;
  std::condition_variable cv;
  int active = 0, most = 0;
  bool reachedFour = false;
  auto sys = std::make_shared<FakeSystem>();
  sys->IDs = {"com.foo.bar"};
  sys->RunNames = {"zoom"};
  std::vector<Rule> rules;
  for (int i = 0; i < 10; ++i)
    rules.push_back(rule("r" + std::to_string(i), [&](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
      std::unique_lock lock(mu);
      most = std::max(most, ++active);
      if (active == 4) reachedFour = true;
      cv.notify_all();
      cv.wait_for(lock, 10s, [&] { return reachedFour; });
      lock.unlock();
      // The shared indexes and system are read from every rule at once.
      bool used = ctx.Installed->UsesID("com.foo.baz") && ctx.Running->Uses("zoomus") == "zoomus" &&
                  ctx.Sys->FullDiskAccess() == false;
      std::this_thread::sleep_for(2ms);
      lock.lock();
      --active;
      if (!used) return errors::Fail(errors::New("index not shared"));
      return std::vector<Item>{item("x", 1)};
    }));
  auto e = engineWith(rules, sys);
  Recorder rec;
  Report r = e->Scan(rec.func());
  EXPECT_EQ(most, 4);
  ASSERT_EQ(rec.calls.size(), 12u);
  std::set<std::string> completed;
  for (size_t i = 0; i < rec.calls.size(); ++i) {
    EXPECT_EQ(rec.calls[i].done, static_cast<int>(i));
    EXPECT_EQ(rec.calls[i].total, 11);
    if (i >= 2) completed.insert(rec.calls[i].label);
  }
  EXPECT_EQ(rec.calls[0].label, "설치된 프로그램 확인 중");
  EXPECT_EQ(rec.calls[1].label, "r0 이름 검사 중");
  EXPECT_EQ(completed.size(), 10u);
  EXPECT_TRUE(completed.contains("r9 이름 검사 완료"));
  for (const Category& c : r.Categories) EXPECT_EQ(c.Error, "") << c.ID;
}

// Each rule finishes only after the next one has been reported, so the rules
// complete in reverse order: progress follows completion, the report keeps
// rule order.
TEST(ScanConcurrency, ProgressFollowsCompletionCategoriesFollowRules) {
  Recorder rec;
  std::vector<Rule> rules;
  for (int i = 0; i < 4; ++i)
    rules.push_back(rule("r" + std::to_string(i), [&rec, i](Ctx&) -> errors::ErrorOr<std::vector<Item>> {
      if (i < 3) {
        std::unique_lock lock(rec.mu);
        std::string next = "r" + std::to_string(i + 1) + " 이름 검사 완료";
        if (!rec.changed.wait_for(lock, 10s, [&] { return rec.saw(next); }))
          return errors::Fail(errors::New("rules did not run together"));
      }
      return std::vector<Item>{item("x", i)};
    }));
  Report r = engineWith(rules)->Scan(rec.func());
  std::vector<Call> want{{0, 5, "설치된 프로그램 확인 중"}, {1, 5, "r0 이름 검사 중"},
                         {2, 5, "r3 이름 검사 완료"},       {3, 5, "r2 이름 검사 완료"},
                         {4, 5, "r1 이름 검사 완료"},       {5, 5, "r0 이름 검사 완료"}};
  EXPECT_EQ(rec.calls, want);
  ASSERT_EQ(r.Categories.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.Categories[i].ID, "r" + std::to_string(i));
    EXPECT_EQ(r.Categories[i].Error, "");
  }
}

// A system whose answers about programs wait until the test lets them go.
struct SlowSystem : FakeSystem {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  bool released = false;  // whether release came before the wait gave up

  void waitForRelease() {
    std::unique_lock lock(mu);
    released = cv.wait_for(lock, 10s, [&] { return release; });
  }
  void letGo() {
    std::lock_guard lock(mu);
    release = true;
    cv.notify_all();
  }
  clean::Installed Installed() override {
    waitForRelease();
    return FakeSystem::Installed();
  }
};

// The programs are still being read while a rule that needs no index runs
// and finishes; progress still counts up from "checking installed programs".
TEST(ScanConcurrency, RulesRunWhileTheProgramsAreRead) {
  auto sys = std::make_shared<SlowSystem>();
  sys->IDs = {"com.foo.bar"};
  std::vector<Rule> rules{
      rule("quick", [&](Ctx&) -> errors::ErrorOr<std::vector<Item>> { return std::vector<Item>{item("x", 1)}; }),
      rule("reader", [&](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
        if (!ctx.Installed->UsesID("com.foo.bar")) return errors::Fail(errors::New("index incomplete"));
        return std::vector<Item>{};
      })};
  Recorder rec;
  auto progress = rec.func();
  Report r = engineWith(rules, sys)->Scan([&](int done, int total, const std::string& label) {
    progress(done, total, label);
    if (label == "quick 이름 검사 완료") sys->letGo();
  });
  EXPECT_TRUE(sys->released) << "the programs were read before any rule ran";
  std::vector<Call> want{{0, 3, "설치된 프로그램 확인 중"},
                         {1, 3, "quick 이름 검사 중"},
                         {2, 3, "quick 이름 검사 완료"},
                         {3, 3, "reader 이름 검사 완료"}};
  EXPECT_EQ(rec.calls, want);
  EXPECT_EQ(r.Categories[1].Error, "");
}

// Reading the installed programs waits for the running ones to be asked
// for: the two are read at once.
TEST(ScanConcurrency, InstalledAndRunningProgramsAreReadAtOnce) {
  struct Sys : SlowSystem {
    clean::Running Running() override {
      letGo();
      return FakeSystem::Running();
    }
  };
  auto sys = std::make_shared<Sys>();
  engineWith({rule("r", returning({}))}, sys)->Scan();
  EXPECT_TRUE(sys->released);
}

// A rule that reads an index before it is complete waits for all of it,
// the running programs merged into the installed ones.
TEST(ScanConcurrency, ARuleReadingAnIndexEarlySeesItComplete) {
  auto sys = std::make_shared<SlowSystem>();
  sys->IDs = {"com.foo.bar"};
  sys->RunIDs = {"com.run.x"};
  std::string seen;
  Rule probe = rule("probe", [&](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
    sys->letGo();
    seen = std::string(ctx.Installed->UsesID("com.foo.bar") ? "installed " : "") +
           (ctx.Installed->UsesID("com.run.x.helper") ? "running-merged " : "") +
           (ctx.Running->Uses("com.run.x").empty() ? "" : "running");
    return std::vector<Item>{};
  });
  Recorder rec;
  engineWith({probe}, sys)->Scan(rec.func());
  EXPECT_TRUE(sys->released) << "the rule started only once the programs were read";
  EXPECT_EQ(seen, "installed running-merged running");
  std::vector<Call> want{{0, 2, "설치된 프로그램 확인 중"}, {1, 2, "probe 이름 검사 중"}, {2, 2, "probe 이름 검사 완료"}};
  EXPECT_EQ(rec.calls, want);
}

// A system that cannot tell its installed or running programs fails the
// rules that read them; the scan still ends with a report, and the rules that
// need neither keep what they found.
TEST(Scan, AFailedProgramsReadFailsOnlyTheRulesThatReadThem) {
  struct Throwing : FakeSystem {
    bool installed = false;
    clean::Installed Installed() override {
      if (installed) throw std::runtime_error("no installed list");
      return FakeSystem::Installed();
    }
    clean::Running Running() override {
      if (!installed) throw std::runtime_error("no process table");
      return FakeSystem::Running();
    }
  };
  for (bool installedFails : {true, false}) {
    auto sys = std::make_shared<Throwing>();
    sys->installed = installedFails;
    const char* why = installedFails ? "no installed list" : "no process table";
    std::vector<Rule> rules{rule("plain", returning({item("a", 100, {"/p/a"})})),
                            rule("installed",
                                 [](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
                                   (void)ctx.Installed->UsesID("com.foo.bar");
                                   return std::vector<Item>{item("b", 5, {"/p/b"})};
                                 }),
                            rule("running", [](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
                              (void)ctx.Running->Uses("com.foo.bar");
                              return std::vector<Item>{item("c", 7, {"/p/c"})};
                            })};
    Report r = engineWith(rules, sys)->Scan();
    ASSERT_EQ(r.Categories.size(), 3u) << why;
    EXPECT_EQ(r.Categories[0].Error, "") << why;
    EXPECT_EQ(r.Total, installedFails ? 107 : 100) << why;
    // The installed index takes the running programs in, so it fails with them.
    EXPECT_EQ(r.Categories[1].Error, std::string("검사 중 오류가 발생했습니다: ") + why);
    EXPECT_EQ(r.Categories[2].Error, installedFails ? "" : std::string("검사 중 오류가 발생했습니다: ") + why);
    EXPECT_TRUE(r.Categories[1].Items.empty()) << why;
  }
}

// A system that throws where the scan itself asks it fails every category,
// each in its rule position, and the scan still takes a report number.
TEST(Scan, ASystemThatThrowsFailsEveryCategory) {
  struct Throwing : FakeSystem {
    bool FullDiskAccess() override { throw std::runtime_error("no answer"); }
  };
  Report r = engineWith({rule("a", returning({item("a", 100, {"/p/a"})})), rule("b", returning({}))},
                        std::make_shared<Throwing>())
                 ->Scan();
  EXPECT_EQ(r.ID, 1);
  ASSERT_EQ(r.Categories.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.Categories[i].ID, i == 0 ? "a" : "b");
    EXPECT_EQ(r.Categories[i].Name, i == 0 ? "a 이름" : "b 이름");
    EXPECT_EQ(r.Categories[i].Error, "검사 중 오류가 발생했습니다: no answer");
    EXPECT_TRUE(r.Categories[i].Items.empty());
  }
  EXPECT_EQ(r.Total, 0);
}

TEST(Scan, ContextCarriesIndexesClockAndSystem) {
  auto sys = std::make_shared<FakeSystem>();
  sys->IDs = {"com.foo.bar"};
  sys->RunIDs = {"com.run.x"};
  sys->FullDisk = true;
  const TimePoint fixed = TimePoint{} + 1000h;
  std::string seen;
  Rule r = rule("probe", [&](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
    seen = std::string(ctx.Installed->UsesID("com.run.x.helper") ? "running-merged " : "") +
           (ctx.Running->Uses("com.run.x").empty() ? "" : "running ") + (ctx.FullDisk ? "fulldisk " : "") +
           (ctx.now() == fixed ? "clock " : "") + (ctx.Sys == sys ? "sys" : "");
    return std::vector<Item>{};
  });
  auto e = NewWith(sys, {r}, Env{.OS = OS::Darwin, .Home = "/h", .Now = [&] { return fixed; }});
  Report rep = e->Scan();
  EXPECT_EQ(seen, "running-merged running fulldisk clock sys");
  EXPECT_TRUE(rep.FullDisk);
}

TEST(Scan, OddFileNamesSurviveTheReport) {
  const std::string odd = "/h/Library/Caches/\xFF\xFEname";
  auto e = engineWith({rule("app-cache", returning({item("x", 1, {odd})}))});
  Report r = e->Scan();
  EXPECT_EQ(r.Categories[0].Items[0].Paths[0].Path, odd);
  std::string text = jsonText(r);
  EXPECT_TRUE(nlohmann::ordered_json::accept(text));
  EXPECT_NE(text.find("\xEF\xBF\xBD\xEF\xBF\xBDname"), std::string::npos);
}

// A home is a folder, not a pattern: its browser caches are found however it
// is named, and a neighbour that its name would match as a pattern is never
// reached.
TEST(Scan, AHomeNamedLikeAPatternIsReadAsItself) {
  const std::pair<OS, std::string> cases[] = {
      {OS::Darwin, "Library/Caches/Google/Chrome"},
      {OS::Linux, ".cache/google-chrome"},
      {OS::Windows, "Users/tester/AppData/Local/Google/Chrome/User Data/Default/Cache"},
  };
  for (const auto& [os, cache] : cases) {
    SCOPED_TRACE(osName(os));
    testing::TempDir tmp;
    const std::string home = tmp / "h[1]";
    tmp.file("h[1]/" + cache + "/data", std::string(5000, 'x'));
    tmp.file("h1/" + cache + "/data", std::string(5000, 'x'));
    auto e = NewFor(home, os);
    ASSERT_TRUE(e);
    std::vector<std::string> found;
    for (const Category& c : (*e)->Scan().Categories)
      for (const Item& it : c.Items)
        for (const Target& t : it.Paths)
          if (!t.Virtual) found.push_back(t.Path);
    EXPECT_EQ(found, std::vector<std::string>{home + "/" + cache});
  }
}

// A junk folder that is a link to another folder of the home offers nothing
// of what lies there, and a clean of everything leaves it all.
TEST(Scan, AJunkFolderLinkedElsewhereInTheHomeOffersNothingThere) {
  struct Case {
    OS os;
    std::string user, junk;
  } cases[] = {
      {OS::Darwin, "", "Library/Caches"},
      {OS::Darwin, "", "tmp"},
      {OS::Linux, "", ".cache"},
      {OS::Linux, "", "tmp"},
      {OS::Windows, "Users/tester/", "AppData/Local/Temp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(osName(c.os)) + " " + c.junk);
    testing::TempDir tmp;
    const std::string home = tmp / "home", user = home + "/" + c.user;
    tmp.file("home/" + c.user + "Documents/Thesis/chapter1.docx", std::string(5000, 'x'));
    tmp.file("home/" + c.user + "Documents/notes.txt", std::string(5000, 'x'));
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const char* rel : {"Documents/Thesis/chapter1.docx", "Documents/Thesis", "Documents/notes.txt"})
      std::filesystem::last_write_time(user + rel, old);
    std::filesystem::create_directories(std::filesystem::path(user + c.junk).parent_path());
    std::filesystem::remove_all(user + c.junk);
    std::filesystem::create_directory_symlink(user + "Documents", user + c.junk);
    auto e = NewFor(home, c.os);
    ASSERT_TRUE(e);
    const Report r = (*e)->Scan();
    std::vector<std::string> ids;
    for (const Category& cat : r.Categories)
      for (const Item& it : cat.Items) {
        ids.push_back(it.ID);
        for (const Target& t : it.Paths) EXPECT_FALSE(t.Path.starts_with(user + c.junk)) << t.Path;
      }
    (*e)->Clean(r, ids);
    EXPECT_TRUE(std::filesystem::exists(user + "Documents/Thesis/chapter1.docx"));
    EXPECT_TRUE(std::filesystem::exists(user + "Documents/notes.txt"));
  }
}

TEST(ParseOS, TheOptionsTextNamesASystemAndComesBackForThePage) {
  const std::pair<const char*, OS> cases[] = {
      {"windows", OS::Windows}, {"linux", OS::Linux}, {"darwin", OS::Darwin}, {"", OS::Darwin}, {"Linux", OS::Darwin}};
  for (const auto& [text, os] : cases) EXPECT_EQ(parseOS(text), os) << text;
  for (OS os : {OS::Darwin, OS::Windows, OS::Linux}) EXPECT_EQ(parseOS(osName(os)), os);
  EXPECT_EQ(osName(OS::Darwin), "darwin");
}

TEST(NewFor, TheRealHomeIsOnlyForTheHostsOwnSystem) {
  const OS other = hostOS() == OS::Linux ? OS::Darwin : OS::Linux;
  const std::string name = other == OS::Linux ? "Linux" : "macOS";
  const std::pair<OS, std::string> cases[] = {
      {OS::Windows, "가짜 Windows는 -home 폴더가 필요합니다"},
      {other, name + " 규칙으로 실제 홈 폴더를 검사하는 것은 " + name + "에서만 됩니다(다른 운영체제는 -home 가짜 폴더로)"}};
  for (const auto& [os, error] : cases) {
    auto e = NewFor("", os);
    ASSERT_FALSE(e) << osName(os);
    EXPECT_EQ(e.error().message(), error);
  }
}

TEST(NewFor, FakeHomesGetAnAbsoluteEnvironment) {
  testing::TempDir tmp;
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  {
    auto e = NewFor("fake", OS::Linux);
    ASSERT_TRUE(e);
    const Env& env = (*e)->Env;
    EXPECT_EQ(env.OS, OS::Linux);
    EXPECT_EQ(env.Home, tmp / "fake");
    EXPECT_EQ(env.Temp, tmp / "fake/tmp");
    EXPECT_EQ(env.SysRoot, tmp / "fake");
    EXPECT_EQ((*e)->Rules.size(), 8u);
    EXPECT_TRUE((*e)->Sys->FullDiskAccess());
  }
  auto mac = NewFor("fake", OS::Darwin);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(mac);
  const Env& env = (*mac)->Env;
  EXPECT_EQ(env.OS, OS::Darwin);
  EXPECT_EQ(env.SysRoot, tmp / "fake");
  EXPECT_EQ(env.Temp, tmp / "fake/tmp");
  EXPECT_EQ(env.Apps, std::vector<std::string>{tmp / "fake/Applications"});
  EXPECT_EQ(env.Bins, std::vector<std::string>{tmp / "fake/bin"});
  std::vector<std::string> ids;
  for (const Rule& r : (*mac)->Rules) ids.push_back(r.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"app-cache", "browser", "logs", "temp", "dev", "leftovers", "broken", "trash"}));
}

// Restores an environment variable when the test ends.
class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultEnv, RealSystem) {
  EnvVar home("HOME"), tmpdir("TMPDIR");
  ::setenv("HOME", "/Users/u", 1);
  ::setenv("TMPDIR", "", 1);
  auto env = DefaultEnv("");
  ASSERT_TRUE(env);
  EXPECT_EQ(env->OS, OS::Darwin);
  EXPECT_EQ(env->Home, "/Users/u");
  EXPECT_EQ(env->Temp, "/tmp");
  EXPECT_EQ(env->SysRoot, "/");
  EXPECT_EQ(env->Apps, std::vector<std::string>{"/Applications"});
  EXPECT_EQ(env->Bins, defaultBins());
  ASSERT_TRUE(env->Now);

  ::setenv("TMPDIR", "/var/folders/x/T/", 1);
  EXPECT_EQ(DefaultEnv("")->Temp, "/var/folders/x/T/");

  ::unsetenv("HOME");
  auto missing = DefaultEnv("");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("홈 폴더를 찾을 수 없습니다: "))
      << missing.error().message();
}

TEST(DefaultBins, WritableCandidatesInOrder) {
  std::vector<std::string> want;
  for (const char* dir : {"/opt/homebrew/bin", "/usr/local/bin"})
    if (::access(dir, W_OK) == 0) want.push_back(dir);
  EXPECT_EQ(defaultBins(), want);
}

TEST(Run, OutputWhateverTheOutcome) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(300ms, "/bin/sh", {"-c", "echo partial; exec sleep 30"}), "partial\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // killed at its limit
  EXPECT_EQ(run(5s, "/bin/sh", {"-c", "echo out; exit 3"}), "out\n");
  EXPECT_EQ(run(5s, "/nonexistent/tool", {}), "");
}

}  // namespace
}  // namespace sorvo::clean
