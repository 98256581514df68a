#include "internal/clean/engine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <semaphore>
#include <thread>
#include <unordered_set>

#include "internal/clean/fake_system.h"
#include "internal/clean/linux/adapter.h"
#include "internal/clean/linux/environment.h"
#include "internal/clean/linux/rules.h"
#include "internal/clean/mac/mac_rules.h"
#include "internal/clean/mac/mac_system.h"
#include "internal/clean/fs/paths.h"
#include "internal/i18n/i18n.h"
#include "internal/proc/proc.h"

namespace sorvo::clean {

namespace {

TimePoint wallClock() { return std::chrono::system_clock::now(); }

// Stands in for a platform adapter that does not exist yet: an empty
// machine whose Trash is the folder .Trash in home.
std::shared_ptr<System> fakeSystemOver(const std::string& home) {
  auto sys = std::make_shared<FakeSystem>();
  sys->Home = home;
  sys->FullDisk = true;
  return sys;
}

// Sorts the scanner's items largest first (stable) and numbers them.
void numberItems(const Rule& rule, std::vector<Item>& items, Category& cat) {
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.Size > b.Size; });
  for (size_t i = 0; i < items.size(); ++i) {
    Item& it = items[i];
    it.ID = rule.ID + "/" + std::to_string(i);
    if (!rule.DefaultOn || it.Locked) it.Checked = false;
    cat.Size += it.Size;
  }
  cat.Items = std::move(items);
}

}  // namespace

Engine::Engine(clean::Env env, std::shared_ptr<System> sys, std::vector<Rule> rules)
    : Env(std::move(env)), Sys(std::move(sys)), Rules(std::move(rules)), Guard(NewGuard(Env)) {}

int64_t Engine::newReportID() {
  std::lock_guard lock(mu);
  return ++nextID;
}

std::string Engine::sysPath(std::string_view p) const { return Env.sysPath(p); }

std::string Engine::homePath(std::string_view p) const { return joinPath({Env.Home, p}); }

bool Engine::isWin() const { return Env.OS == "windows"; }

bool Engine::isLinux() const { return Env.OS == "linux"; }

Report Engine::Scan(const ProgressFunc& progress) {
  const auto start = std::chrono::steady_clock::now();
  const int total = static_cast<int>(Rules.size()) + 1;
  auto report = [&](int done, const std::string& label) {
    if (progress) progress(done, total, label);
  };
  report(0, i18n::T("설치된 프로그램 확인 중"));

  // FIXME: with a WinSystem, the programs registered in the Windows registry
  // join the installed index here once the registry reader exists.
  auto installed = std::make_shared<clean::Installed>(Sys->Installed());
  auto running = std::make_shared<const clean::Running>(Sys->Running());
  const bool fullDisk = Sys->FullDiskAccess();
  installed->AddRunning(running.get());
  const Ctx ctx{{.Env = Env,
                 .Sys = Sys,
                 .Win = Win,
                 .Installed = std::move(installed),
                 .Running = std::move(running),
                 .FullDisk = fullDisk}};

  std::vector<Category> categories(Rules.size());
  if (!Rules.empty()) report(1, i18n::T("{0} 검사 중", i18n::T(Rules.front().Name)));
  std::mutex countMu;  // serialises the completion reports
  int count = 1;
  std::counting_semaphore<4> slots(4);
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(Rules.size());
    for (size_t i = 0; i < Rules.size(); ++i) {
      tasks.emplace_back([&, i] {
        slots.acquire();
        categories[i] = runRule(ctx, Rules[i]);
        {
          std::lock_guard lock(countMu);
          report(++count, i18n::T("{0} 검사 완료", i18n::T(Rules[i].Name)));
        }
        slots.release();
      });
    }
  }  // joins every task

  dedupe(categories);
  Report r{.ID = newReportID(), .Categories = std::move(categories), .FullDisk = fullDisk};
  for (const Category& c : r.Categories) r.Total += c.Size;
  r.TookMS =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
      1'000'000;
  return r;
}

Category runRule(const Ctx& ctx, const Rule& rule) {
  Category cat{.ID = rule.ID,
               .Name = i18n::T(rule.Name),
               .Desc = i18n::T(rule.Desc),
               .Icon = rule.Icon,
               .Action = rule.Action,
               .DefaultOn = rule.DefaultOn};
  Ctx own{ctx.inputs()};
  std::optional<std::string> failure;
  try {
    errors::ErrorOr<std::vector<Item>> items = rule.Scan(own);
    if (items)
      numberItems(rule, *items, cat);
    else
      failure = items.error().message();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (failure) {
    cat.Items.clear();
    cat.Size = 0;
    cat.Error = i18n::T("검사 중 오류가 발생했습니다: {0}", *failure);
  }
  std::lock_guard lock(own.mu);
  cat.Denied = own.denied;
  return cat;
}

void dedupe(std::vector<Category>& categories) {
  std::vector<Category*> order;
  for (Category& c : categories)
    if (c.ID == "leftovers") order.push_back(&c);
  for (Category& c : categories)
    if (c.ID != "leftovers") order.push_back(&c);

  std::unordered_set<std::string> seen;
  for (Category* c : order) {
    c->Size = 0;
    std::vector<Item> kept;
    for (Item& it : c->Items) {
      if (it.Paths.empty()) {
        kept.push_back(std::move(it));
        continue;
      }
      std::vector<Target> targets;
      int64_t sum = 0;
      for (Target& t : it.Paths) {
        if (!seen.insert(t.Path).second) continue;
        sum += t.Size;
        targets.push_back(std::move(t));
      }
      if (targets.empty()) continue;
      if (targets.size() != it.Paths.size()) it.Size = sum;
      it.Paths = std::move(targets);
      c->Size += it.Size;
      kept.push_back(std::move(it));
    }
    c->Items = std::move(kept);
  }
}

std::shared_ptr<Engine> NewWith(std::shared_ptr<System> sys, std::vector<Rule> rules, Env env) {
  if (!env.Now) env.Now = wallClock;
  auto win = std::dynamic_pointer_cast<WinSystem>(sys);
  auto engine = std::make_shared<Engine>(std::move(env), std::move(sys), std::move(rules));
  engine->Win = std::move(win);
  return engine;
}

errors::ErrorOr<std::shared_ptr<Engine>> NewFor(const std::string& home, const std::string& os) {
  if (os == "windows" || os == "linux") {
    if (home.empty())
      return errors::Fail(errors::New(os == "windows" ? i18n::T("가짜 Windows는 -home 폴더가 필요합니다")
                                                      : i18n::T("가짜 Linux는 -home 폴더가 필요합니다")));
    SORVO_TRY_ASSIGN(const std::string abs, absPath(home));
    if (os == "linux") {
      Env env = LinuxEnv(abs);
      auto sys = std::make_shared<linuxSys>(env);
      return NewWith(std::move(sys), LinuxRules(), std::move(env));
    }
    // FIXME: the Windows rule set brings its environment, rules and the
    // simulated Windows seeded from registry.json; until then the fake home
    // gets an engine with no rules.
    Env env{.OS = os, .Home = abs, .Temp = joinPath({abs, "tmp"}), .SysRoot = abs};
    return NewWith(fakeSystemOver(abs), {}, std::move(env));
  }
  SORVO_TRY_ASSIGN(Env env, DefaultEnv(home));
  // A fake home simulates whatever would change the machine or read the
  // real user's private data.
  auto sys = std::make_shared<macSystem>(env, !home.empty());
  return NewWith(std::move(sys), MacRules(), std::move(env));
}

errors::ErrorOr<Env> DefaultEnv(const std::string& home) {
  Env env{.OS = "darwin", .Now = wallClock};
  if (!home.empty()) {
    SORVO_TRY_ASSIGN(env.Home, absPath(home));
    env.Temp = joinPath({env.Home, "tmp"});
    env.Bins = {joinPath({env.Home, "bin"})};
    env.Apps = {joinPath({env.Home, "Applications"})};
    env.SysRoot = env.Home;
    return env;
  }
  const char* userHome = std::getenv("HOME");
  if (!userHome || !*userHome)
    return errors::Fail(errors::WrapBoth(errors::New(i18n::T("홈 폴더를 찾을 수 없습니다")),
                                         errors::New("$HOME is not defined")));
  const char* tmp = std::getenv("TMPDIR");
  env.Home = userHome;
  env.Temp = tmp && *tmp ? tmp : "/tmp";
  env.Bins = defaultBins();
  env.Apps = {"/Applications"};
  env.SysRoot = "/";
  return env;
}

std::vector<std::string> defaultBins() {
  std::vector<std::string> bins;
  for (const char* dir : {"/opt/homebrew/bin", "/usr/local/bin"})
    if (::access(dir, W_OK) == 0) bins.push_back(dir);
  return bins;
}

std::string run(std::chrono::milliseconds limit, const std::string& tool,
                const std::vector<std::string>& args) {
  return proc::Run(proc::Command{.tool = tool, .args = args, .limit = limit}).out;
}

}  // namespace sorvo::clean
