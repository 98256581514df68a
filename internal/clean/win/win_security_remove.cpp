// The removal of security programs on Windows: the makers' uninstallers, one
// after another, then a fresh search; what the uninstallers left — a
// registration without its uninstaller, files — goes, the registration only
// after its backup, the files to the Trash.

#include <algorithm>
#include <map>
#include <mutex>

#include "internal/clean/engine.h"
#include "internal/clean/guard.h"
#include "internal/clean/tools/trash_held.h"
#include "internal/clean/win/registry.h"
#include "internal/clean/win/uninstall.h"
#include "internal/clean/win/win_security.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// One removal at a time, whatever engine asks for it.
std::mutex winSecurityMu;

bool listed(const SecProgram& p, const std::string& path) {
  return std::any_of(p.Paths.begin(), p.Paths.end(), [&](const Target& t) { return t.Path == path; });
}

// Ends the backup run on every way out of the removal.
struct backupRun {
  explicit backupRun(Engine& e) : eng(e) { eng.beginBackup(); }
  ~backupRun() { eng.endBackup(); }
  Engine& eng;
};

}  // namespace

SecResult winRemoveSecurity(Engine& eng, const SecReport& report, const std::vector<std::string>& ids,
                            const SecProgressFunc& progress) {
  std::lock_guard lock(winSecurityMu);
  SecResult result;
  if (!eng.Win) return result;
  WinSystem& win = *eng.Win;
  const backupRun backups(eng);
  auto tell = [&](const char* phase, int step, int total, const std::string& label) {
    if (progress) progress(phase, step, total, label);
  };

  const std::vector<const SecProgram*> chosen = chosenPrograms(report, ids);
  if (chosen.empty()) return result;

  std::vector<const SecProgram*> uninstall;
  for (const SecProgram* p : chosen)
    if (p->winEntry && winCanUninstall(eng.Env, *p->winEntry))
      uninstall.push_back(p);
  // The services the other plug-ins connect through go last.
  std::stable_sort(uninstall.begin(), uninstall.end(),
                   [](const SecProgram* a, const SecProgram* b) { return !a->last && b->last; });
  const int total = static_cast<int>(uninstall.size()) + 1;
  for (size_t i = 0; i < uninstall.size(); ++i) {
    tell("uninstall", static_cast<int>(i), total, uninstall[i]->Name);
    // What the uninstaller did is judged by what the search finds next,
    // not by how it ended.
    (void)win.RunWait(uninstallCommand(*uninstall[i]->winEntry));
    result.Uninstalled.push_back(uninstall[i]->Name);
  }

  tell("clean", total - 1, total, i18n::T("잔여 파일"));
  std::map<std::string, SecProgram> now;
  for (SecProgram& p : winFindSecurity(eng)) now.emplace(p.Key, std::move(p));
  const bool admin = win.IsAdmin();

  for (const SecProgram* p : chosen) {
    auto found = now.find(p->Key);
    const SecProgram* fresh = found == now.end() ? nullptr : &found->second;
    std::string failure;
    auto fail = [&](std::string why) {
      if (failure.empty()) failure = std::move(why);
    };
    if (p->winEntry && fresh && fresh->winEntry) {
      if (winKeepsUninstaller(eng.Env, *fresh->winEntry)) {
        // Its uninstaller left it installed: its files stay with it.
        result.Failed.push_back({.Name = p->Name, .Reason = i18n::T("제거되지 않음")});
        continue;
      }
      const RegRef ref{fresh->winEntry->Root, fresh->winEntry->Key};
      if (auto removed = cleanReg(eng, Target{.Path = ref.String(), .Reg = ref, .Virtual = true}); !removed)
        fail(reason(removed.error()));
    }
    for (const Target& t : p->Paths) {
      if (!secExists(t.Path)) continue;
      // Files of unlisted programs that the search no longer gives them
      // (they belong to another program by now, or a link took the place of
      // a folder) stay, and the program is not reported removed.
      if (p->Kind != "program" && (!fresh || !listed(*fresh, t.Path))) {
        fail(reason(errChanged));
        continue;
      }
      if (!winSecSafe(eng.Env, t.Path)) {
        fail(reason(errProtected));
        continue;
      }
      if (winNeedsAdmin(eng.Env, t.Path) && !admin) {
        fail(reason(errNeedAdmin));
        continue;
      }
      // Held from the root down by the text the guard judged, so that a
      // folder on the way swapped for a link cannot redirect the move.
      auto held = eng.Guard.Hold(t.Path);
      auto freed = held ? trashHeld(*eng.Sys, *held, t.Size) : errors::Fail(held.error());
      if (!freed) {
        fail(reason(freed.error()));
        continue;
      }
      result.Bytes += *freed;
    }
    if (!failure.empty())
      result.Failed.push_back({.Name = p->Name, .Reason = failure});
    else
      result.Removed.push_back(p->Name);
  }

  result.Reboot = !uninstall.empty();
  result.BackupDir = eng.backupUsed();
  tell("done", total, total, i18n::T("완료"));
  return result;
}

}  // namespace sorvo::clean
