#include "internal/clean/engine.h"

#include <algorithm>
#include <future>
#include <optional>
#include <semaphore>
#include <thread>
#include <unordered_set>

#include "internal/clean/fs/paths.h"
#include "internal/i18n/i18n.h"
#include "internal/proc/proc.h"

namespace sorvo::clean {

namespace {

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

// Drops the items with a place in a folder that a link leads elsewhere in the
// home (a cache folder pointing at ~/Documents): what lies there is the
// user's own, and the guard would refuse it anyway. dedupe sums the sizes.
void dropLinkedAway(std::vector<Category>& categories, const Guard& guard) {
  for (Category& c : categories)
    std::erase_if(c.Items, [&](const Item& it) {
      return std::any_of(it.Paths.begin(), it.Paths.end(), [&](const Target& t) { return guard.LinkedAway(t.Path); });
    });
}

// A rule's category before its scanner has run.
Category categoryOf(const Rule& rule) {
  return Category{.ID = rule.ID,
                  .Name = i18n::T(rule.Name),
                  .Desc = i18n::T(rule.Desc),
                  .Icon = rule.Icon,
                  .Action = rule.Action,
                  .DefaultOn = rule.DefaultOn};
}

// The category of a rule whose scan failed for why: nothing to offer.
Category failedCategory(Category cat, const std::string& why) {
  cat.Items.clear();
  cat.Size = 0;
  cat.Error = i18n::T("검사 중 오류가 발생했습니다: {0}", why);
  return cat;
}

Report scanRules(Engine& eng, const ProgressFunc& progress) {
  const auto start = std::chrono::steady_clock::now();
  const int total = static_cast<int>(eng.Rules.size()) + 1;
  auto report = [&](int done, const std::string& label) {
    if (progress) progress(done, total, label);
  };
  report(0, i18n::T("설치된 프로그램 확인 중"));

  std::mutex countMu;  // serialises the progress reports
  int count = 0;
  // With countMu held: "scanning the first rule" follows the check of the
  // installed programs, or the first rule that finishes before it, so that
  // the done values only rise.
  auto begin = [&] {
    if (count > 0) return;
    count = 1;
    if (!eng.Rules.empty()) report(1, i18n::T("{0} 검사 중", i18n::T(eng.Rules.front().Name)));
  };

  // The indexes are built beside the rules, which wait for one only when
  // they read it: the running programs and the installed ones at once, then
  // the running ones join the installed index.
  const std::shared_future<std::shared_ptr<const clean::Running>> running =
      std::async(std::launch::async, [&eng] { return std::make_shared<const clean::Running>(eng.Sys->Running()); })
          .share();
  const std::shared_future<std::shared_ptr<const clean::Installed>> installed =
      std::async(std::launch::async, [&, running] {
        auto index = std::make_shared<clean::Installed>(eng.Sys->Installed());
        if (eng.BeforeRules) eng.BeforeRules(*index);
        index->AddRunning(running.get().get());
        std::lock_guard lock(countMu);
        begin();
        return std::shared_ptr<const clean::Installed>(std::move(index));
      }).share();
  const bool fullDisk = eng.Sys->FullDiskAccess();
  const Ctx ctx{{.Env = eng.Env,
                 .Sys = eng.Sys,
                 .Win = eng.Win,
                 .Installed = Awaited<clean::Installed>(installed),
                 .Running = Awaited<clean::Running>(running),
                 .FullDisk = fullDisk}};

  std::vector<Category> categories(eng.Rules.size());
  std::counting_semaphore<4> slots(4);
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(eng.Rules.size());
    for (size_t i = 0; i < eng.Rules.size(); ++i) {
      tasks.emplace_back([&, i] {
        slots.acquire();
        categories[i] = runRule(ctx, eng.Rules[i]);
        {
          std::lock_guard lock(countMu);
          begin();
          report(++count, i18n::T("{0} 검사 완료", i18n::T(eng.Rules[i].Name)));
        }
        slots.release();
      });
    }
  }  // joins every task
  // A system that failed to tell its programs has failed the rules that read
  // them, each with its own error; the rules that need no index stand.
  dropLinkedAway(categories, eng.Guard);
  dedupe(categories);
  Report r{.ID = eng.newReportID(), .Categories = std::move(categories), .FullDisk = fullDisk};
  for (const Category& c : r.Categories) r.Total += c.Size;
  r.TookMS =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
      1'000'000;
  return r;
}

// A scan's categories, one per rule, each empty and failed for why.
Report failedScan(Engine& eng, const errors::Error& why) {
  Report r{.ID = eng.newReportID()};
  for (const Rule& rule : eng.Rules) r.Categories.push_back(failedCategory(categoryOf(rule), why.message()));
  return r;
}

}  // namespace

Engine::Engine(Platform p)
    : Env(std::move(p.Env)),
      Sys(std::move(p.Sys)),
      Win(std::move(p.Win)),
      Rules(std::move(p.Rules)),
      Guard(std::move(p.Guard)),
      Startup(std::move(p.Startup)),
      Security(std::move(p.Security)),
      Apps(std::move(p.Apps)),
      Uninstall(std::move(p.Uninstall)),
      Admin(std::move(p.Admin)),
      Places(std::move(p.Places)),
      BeforeRules(std::move(p.BeforeRules)),
      Special(std::move(p.Special)),
      Registry(std::move(p.Registry)),
      BackupRoot(std::move(p.BackupRoot)),
      Large(std::move(p.Large)) {}

int64_t Engine::newReportID() {
  std::lock_guard lock(mu);
  return ++nextID;
}

std::string Engine::sysPath(std::string_view p) const { return Env.sysPath(p); }

std::string Engine::homePath(std::string_view p) const { return joinPath({Env.Home, p}); }

bool Engine::isLinux() const { return Env.OS == OS::Linux; }

Report Engine::Scan(const ProgressFunc& progress) {
  // The scan runs on a task of its own, where an exception would end the
  // program: a system that throws fails every category instead.
  try {
    return scanRules(*this, progress);
  } catch (...) {
    return failedScan(*this, errors::Thrown());
  }
}

Category runRule(const Ctx& ctx, const Rule& rule) {
  Category cat = categoryOf(rule);
  Ctx own{ctx.inputs()};
  std::optional<std::string> failure;
  try {
    errors::ErrorOr<std::vector<Item>> items = rule.Scan(own);
    if (items)
      numberItems(rule, *items, cat);
    else
      failure = items.error().message();
  } catch (...) {
    failure = errors::Thrown().message();
  }
  if (failure) cat = failedCategory(std::move(cat), *failure);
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

std::string run(std::chrono::milliseconds limit, const std::string& tool,
                const std::vector<std::string>& args) {
  return proc::Run(proc::Command{.tool = tool, .args = args, .limit = limit}).out;
}

}  // namespace sorvo::clean
