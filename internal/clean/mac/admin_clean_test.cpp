// The clean of items that need administrator rights: broken launch entries
// of the system-wide startup folders, handed to the Finder in one batch.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "internal/clean/engine.h"
#include "internal/clean/mac/fake_mac.h"
#include "internal/clean/test_support.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

bool exists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::string launchPlist(const std::string& program) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Program</key><string>" +
         program + "</string></dict></plist>\n";
}

// Records every Finder batch; with keep set, the Finder "succeeds" without
// moving that path.
class FinderRecorder : public FakeMac {
 public:
  std::vector<std::vector<std::string>> batches;
  std::string keep;
  bool throws = false;  // the call throws, as a failed allocation would

  errors::Error FinderTrash(const std::vector<std::string>& paths) override {
    batches.push_back(paths);
    if (throws) throw std::runtime_error("no memory");
    std::vector<std::string> moved;
    for (const std::string& p : paths)
      if (p != keep) moved.push_back(p);
    return FakeMac::FinderTrash(moved);
  }
};

// A fake macOS home, whose system folders lie inside it, with a "broken"
// category of administrator items.
class CleanAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("ko");
    auto env = DefaultEnv(home.path());
    ASSERT_TRUE(env);
    sys = std::make_shared<FinderRecorder>();
    sys->Home = home.path();
    eng = NewWith(sys, {Rule{.ID = "broken", .Action = Action::Trash}}, *env);
  }

  // A broken daemon entry (its program is gone) of size bytes.
  std::string brokenDaemon(const std::string& name) {
    return home.file("Library/LaunchDaemons/" + name + ".plist", launchPlist("/missing/" + name));
  }

  static Item adminItem(const std::string& name, std::vector<std::string> paths, bool admin = true) {
    Item it{.Name = name, .Admin = true};
    for (std::string& p : paths) it.Paths.push_back(Target{.Path = std::move(p), .Size = 100, .Admin = admin});
    return it;
  }

  Result clean(std::vector<Item> items) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].ID = "broken/" + std::to_string(i);
      ids.push_back(items[i].ID);
    }
    Report rep{
        .ID = 1,
        .Categories = {Category{.ID = "broken", .Name = "broken", .Action = Action::Trash, .Items = std::move(items)}}};
    return eng->Clean(rep, ids);
  }

  TempDir home;
  std::shared_ptr<FinderRecorder> sys;
  std::shared_ptr<Engine> eng;
};

TEST_F(CleanAdminTest, FinderOutcomes) {
  struct Case {
    const char* name;
    errors::Error err;
    bool gone;
    const char* skip;    // reason of the skips, "" when none
    const char* reason;  // the result's reason
    bool throws = false;
  } cases[] = {
      {"success", {}, true, "", ""},
      {"cancelled", errors::Wrap(errCancelled, "-128"), false, "취소됨", "cancelled"},
      {"noFinder", errFinder, false, "Finder 제어 권한 없음", "automation"},
      {"otherFailure", errors::New("osascript failed"), false, "삭제 실패", ""},
      {"throws", {}, false, "삭제 실패", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sys->RemoveErr = c.err;
    sys->throws = c.throws;
    sys->batches.clear();
    const std::string a = brokenDaemon(std::string(c.name) + ".a");
    const std::string b = brokenDaemon(std::string(c.name) + ".b");
    Result res = clean({adminItem("A", {a}), adminItem("B", {b})});
    ASSERT_EQ(sys->batches.size(), 1u);  // one password prompt for all
    EXPECT_EQ(sys->batches[0], (std::vector<std::string>{a, b}));
    EXPECT_EQ(exists(a), !c.gone);
    EXPECT_EQ(res.Reason, c.reason);
    EXPECT_EQ(res.Trashed, c.gone ? 200 : 0);
    ASSERT_EQ(res.Cats.size(), 1u);
    EXPECT_EQ(res.Cats[0].Items, c.gone ? 2 : 0);
    EXPECT_EQ(res.Cats[0].Skipped, c.gone ? 0 : 2);
    if (c.gone) {
      EXPECT_TRUE(res.Skipped.empty());
    } else {
      ASSERT_EQ(res.Skipped.size(), 2u);
      EXPECT_EQ(res.Skipped[0].Name, "A");
      EXPECT_EQ(res.Skipped[0].Path, a);
      EXPECT_EQ(res.Skipped[0].Reason, c.skip);
    }
  }
}

TEST_F(CleanAdminTest, EveryTargetIsReCheckedBeforeTheFinderSeesIt) {
  const std::string broken = brokenDaemon("com.foo.broken");
  const std::string healthy = home.file("Library/LaunchDaemons/com.foo.ok.plist", launchPlist("/bin/sh"));
  const std::string outside = home.file("Library/Caches/com.foo.plist", launchPlist("/missing/x"));
  const std::string unflagged = brokenDaemon("com.foo.unflagged");
  Result res = clean({adminItem("mixed", {broken, healthy, outside}), adminItem("plain", {unflagged}, false)});
  ASSERT_EQ(sys->batches.size(), 1u);
  EXPECT_EQ(sys->batches[0], (std::vector<std::string>{broken}));
  EXPECT_FALSE(exists(broken));
  EXPECT_TRUE(exists(healthy));
  EXPECT_TRUE(exists(outside));
  EXPECT_TRUE(exists(unflagged));
  EXPECT_EQ(res.Trashed, 100);
  std::vector<std::pair<std::string, std::string>> skipped;
  for (const Skip& s : res.Skipped) skipped.push_back({s.Path, s.Reason});
  EXPECT_EQ(skipped, (std::vector<std::pair<std::string, std::string>>{
                         {healthy, "검사 후 변경됨"}, {outside, "보호된 위치"}, {unflagged, "보호된 위치"}}));
  ASSERT_EQ(res.Cats.size(), 1u);
  EXPECT_EQ(res.Cats[0].Items, 1);    // "mixed" freed bytes despite its skips
  EXPECT_EQ(res.Cats[0].Skipped, 2);  // "mixed" and "plain"
}

TEST_F(CleanAdminTest, OnlyWhatIsGoneAfterwardsIsCredited) {
  const std::string moved = brokenDaemon("com.foo.moved");
  const std::string left = brokenDaemon("com.foo.left");
  sys->keep = left;  // the Finder reports success but leaves this one
  Result res = clean({adminItem("both", {moved, left})});
  EXPECT_EQ(res.Trashed, 100);
  EXPECT_EQ(res.Reason, "");
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Path, left);
  EXPECT_EQ(res.Skipped[0].Reason, "삭제 실패");
}

TEST_F(CleanAdminTest, NothingAcceptedMeansNoFinderCall) {
  const std::string healthy = home.file("Library/LaunchDaemons/com.foo.ok.plist", launchPlist("/bin/sh"));
  Result res = clean({adminItem("ok", {healthy})});
  EXPECT_TRUE(sys->batches.empty());
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Reason, "검사 후 변경됨");
  EXPECT_TRUE(exists(healthy));
}

}  // namespace
}  // namespace sorvo::clean
