// The junk clean: every chosen target is checked again just before it is
// touched — by the check its scanner attached, by the path guard and by what
// is on disk now — and only then moved to the Trash or deleted.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <unordered_set>

#include "internal/clean/engine.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/remove_tree.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using Clock = std::chrono::steady_clock;

// A chosen item and the category it belongs to.
struct Job {
  const Category* cat;
  const Item* item;
};

bool tooRecent(const Target& t, const Measurement& m, TimePoint now) {
  return t.OlderThan.count() > 0 && m.Newest && now - *m.Newest < t.OlderThan;
}

// Adds one item's outcome to the result and to its category's summary.
void account(Result& res, std::vector<std::pair<const Category*, Done>>& cats, const Job& job, int64_t bytes,
             std::vector<Skip> skips) {
  auto it = std::find_if(cats.begin(), cats.end(), [&](const auto& c) { return c.first == job.cat; });
  if (it == cats.end()) {
    cats.push_back({job.cat, Done{job.cat->ID, job.cat->Name, job.cat->Action}});
    it = cats.end() - 1;
  }
  Done& done = it->second;
  if (job.cat->Action == Action::Trash) {
    res.Trashed += bytes;
  } else if (job.cat->Action == Action::Registry) {
    res.Registry += static_cast<int>(job.item->Paths.size() - skips.size());
  } else {
    res.Deleted += bytes;
  }
  done.Bytes += bytes;
  if (skips.empty()) {
    done.Items++;
    return;
  }
  done.Skipped++;
  if (bytes > 0) done.Items++;
  res.Skipped.insert(res.Skipped.end(), std::make_move_iterator(skips.begin()), std::make_move_iterator(skips.end()));
}

// Items that need administrator rights go to the system's administrator
// removal, which asks for a password: all of them in one call, so that the
// user is asked at most once. Each target is first checked again by that
// removal; a system without one removes none of them. The answer says
// little about single paths, so a target counts as removed only when it is
// gone afterwards.
void cleanAdmin(Engine& eng, const std::vector<Job>& jobs, Result& res,
                std::vector<std::pair<const Category*, Done>>& cats) {
  std::vector<std::vector<const Target*>> accepted(jobs.size());
  std::vector<std::vector<Skip>> skips(jobs.size());
  std::vector<std::string> paths;
  for (size_t i = 0; i < jobs.size(); ++i) {
    for (const Target& t : jobs[i].item->Paths) {
      errors::Error err = errNotAllowed;
      try {
        if (eng.Admin) err = eng.Admin.check(t.Path);
      } catch (...) {
        err = errors::Thrown();
      }
      if (!err && t.Admin) {
        accepted[i].push_back(&t);
        paths.push_back(t.Path);
      } else {
        skips[i].push_back({jobs[i].item->Name, t.Path, reason(err ? err : errNotAllowed)});
      }
    }
  }
  // A batch that throws fails like one that returns an error; what is gone
  // afterwards still counts as removed.
  errors::Error batch;
  try {
    if (!paths.empty()) batch = eng.Admin.remove(paths);
  } catch (...) {
    batch = errors::Thrown();
  }
  const std::string failed = paths.empty() ? i18n::T("삭제 실패") : finderReason(batch, res);
  for (size_t i = 0; i < jobs.size(); ++i) {
    int64_t bytes = 0;
    for (const Target* t : accepted[i]) {
      struct stat lst {};
      if (::lstat(t->Path.c_str(), &lst) != 0 && errno == ENOENT)
        bytes += t->Size;
      else
        skips[i].push_back({jobs[i].item->Name, t->Path, failed});
    }
    account(res, cats, jobs[i], bytes, std::move(skips[i]));
  }
}

}  // namespace

Result Engine::Clean(const Report& report, const std::vector<std::string>& ids, const ProgressFunc& progress) {
  const auto start = Clock::now();
  beginBackup();
  struct EndBackup {
    Engine* eng;
    ~EndBackup() { eng->endBackup(); }
  } endBackupOnExit{this};

  const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  std::set<std::string> first;
  for (const Rule& r : Rules)
    if (r.First) first.insert(r.ID);

  std::vector<const Category*> order;
  for (const Category& c : report.Categories) order.push_back(&c);
  std::stable_partition(order.begin(), order.end(), [&](const Category* c) { return first.contains(c->ID); });

  std::vector<Job> ordinary, admin;
  for (const Category* c : order)
    for (const Item& it : c->Items)
      if (wanted.contains(it.ID) && !it.Locked) (it.Admin ? admin : ordinary).push_back({c, &it});

  auto report_ = [&](int done, int total, const std::string& label) {
    if (progress) progress(done, total, label);
  };
  const int total = static_cast<int>(ordinary.size() + admin.size());
  Result res;
  std::vector<std::pair<const Category*, Done>> cats;
  for (size_t i = 0; i < ordinary.size(); ++i) {
    const Job& job = ordinary[i];
    report_(static_cast<int>(i), total, job.item->Name);
    Cleaned c = cleanItem(job.cat->Action, *job.item);
    account(res, cats, job, c.bytes, std::move(c.skips));
  }
  if (!admin.empty()) {
    report_(static_cast<int>(ordinary.size()), total, i18n::T("관리자 권한이 필요한 항목"));
    cleanAdmin(*this, admin, res, cats);
  }

  for (const Category& c : report.Categories)
    for (auto& [cat, done] : cats)
      if (cat == &c) res.Cats.push_back(done);
  report_(total, total, i18n::T("완료"));
  res.TookMS = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  res.BackupDir = backupUsed();
  return res;
}

Engine::Cleaned Engine::cleanItem(Action action, const Item& item) {
  Cleaned out;
  for (const Target& t : item.Paths) {
    Freed f;
    // What the system's code throws for one target fails that target only.
    try {
      f = cleanTarget(action, t);
    } catch (...) {
      f = {0, errors::Thrown()};
    }
    out.bytes += f.bytes;
    if (f.err) out.skips.push_back({item.Name, t.Path, reason(f.err)});
  }
  return out;
}

Engine::Freed Engine::cleanTarget(Action action, const Target& t) {
  if (t.Reg) {
    // Only the system's registry code may touch a key; without it nothing may.
    if (!Registry) return {0, errProtected};
    errors::ErrorOr<int64_t> freed = Registry(*this, t);
    if (!freed) return {0, freed.error()};
    return {*freed, {}};
  }
  // A place that is no file is emptied by its system, or not at all.
  if (!t.Special.empty()) {
    if (!Special) return {0, errNotAllowed};
    errors::ErrorOr<int64_t> freed = Special(t);
    if (!freed) return {0, freed.error()};
    return {*freed, {}};
  }
  if (t.check)
    if (errors::Error err = t.check()) return {0, err};
  // From here on the target is worked on through what the guard held: the
  // folders from "/" down to it are never looked up by path again.
  auto held = t.Mode == ModeContents ? Guard.HoldContents(t.Path) : Guard.Hold(t.Path);
  if (!held) return {0, held.error()};
  auto st = held->look();
  if (!st) {
    if (errors::IsErrno(st.error(), ENOENT)) return {0, {}};  // already gone: nothing to free
    return {0, st.error()};
  }
  // A broken link is credited what the scan saw: measuring it again would
  // count the block some systems give a link's text.
  if (t.BrokenLink) return held->dangling() ? remove(action, *held, t.Size) : Freed{0, errChanged};
  const TimePoint now = Env.Now();

  if (t.Mode == ModeContents) {
    if (!S_ISDIR(st->st_mode)) return {0, errNotFolder};
    auto dir = held->openDir(*st);
    if (!dir) return {0, dir.error()};
    auto names = listNames(**dir);
    if (!names) return {0, names.error()};
    Freed sum;
    for (const std::string& name : *names) {
      if (t.keep && t.keep(name)) continue;
      // Each entry is judged on its own: a certificate folder or a protected
      // place inside the folder stays.
      Freed f;
      if (errors::Error refused = Guard.CheckEntry(**dir, name)) {
        f.err = refused;
      } else {
        const HeldPath entry(*dir, name);
        Measurement m = measure(entry);
        if (tooRecent(t, m, now)) continue;
        f = remove(action, entry, m.Bytes);
      }
      sum.bytes += f.bytes;
      if (f.err && !sum.err) sum.err = f.err;
    }
    return sum;
  }

  Measurement m = measure(*held);
  if (tooRecent(t, m, now)) return {0, {}};
  return remove(action, *held, m.Bytes);
}

Engine::Freed Engine::remove(Action action, const HeldPath& held, int64_t size) {
  // What went meanwhile (another clean, the file manager) was freed by no
  // one here: nothing is credited and nothing failed.
  auto gone = [&] {
    auto st = held.look();
    return !st && errors::IsErrno(st.error(), ENOENT);
  };
  if (action == Action::Trash) {
    if (errors::Error err = Sys->Trash(held)) return {0, gone() ? errors::Error() : err};
    return {size, {}};
  }
  errors::Error err = removeTree(held, [this](const std::string& path) { return Guard.Spare(path); });
  if (!err) return {size, {}};
  if (errors::IsErrno(err, ENOENT)) return {0, {}};
  const int64_t left = measure(held).Bytes;
  return {size - std::min(size, left), err};
}

}  // namespace sorvo::clean
