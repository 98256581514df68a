// The removal of security programs: the makers' uninstallers, one after
// another, then a fresh search and what is left to the Trash.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "internal/clean/engine.h"
#include "internal/clean/fs/held.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/mac/mac_ops.h"
#include "internal/clean/mac/mac_security.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// One removal at a time, whatever engine asks for it.
std::mutex securityMu;

// What is removed of one chosen program.
struct pick {
  std::string name;
  int64_t size = 0;
  std::vector<std::string> labels, paths;
};

}  // namespace

bool validUninstaller(const Engine& eng, const SecProgram& program) {
  if (!program.product || program.Uninstaller.empty()) return false;
  const auto& listed = program.product->uninstallers;
  if (std::none_of(listed.begin(), listed.end(),
                   [&](const std::string& u) { return eng.sysPath(u) == program.Uninstaller; }))
    return false;
  struct stat st {};
  return ::lstat(program.Uninstaller.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
}

bool secSafe(const Engine& eng, const std::string& path) {
  if (!path.starts_with("/") || cleanPath(path) != path || holdsNPKI(path)) return false;
  const std::string& root = eng.Env.SysRoot;
  const std::string& home = eng.Env.Home;
  const bool underRoot = root == "/" ? path != "/" : isInside(path, root);
  if (!underRoot && !isInside(path, home)) return false;
  for (std::string_view rel : {"Applications", "Library", "Library/Application Support", "Library/LaunchAgents",
                               "Library/LaunchDaemons", "Library/Internet Plug-Ins", "Library/Extensions",
                               "Library/Frameworks", "tmp", "Users", "System"})
    if (path == eng.sysPath(rel)) return false;
  if (path == home) return false;
  for (std::string_view rel : {"Library", "Library/Application Support", "Library/LaunchAgents", "Library/Preferences",
                               "Library/Caches", "Library/Logs", "Downloads", "Library/Internet Plug-Ins"})
    if (path == eng.homePath(rel)) return false;
  struct stat st {};
  if (::lstat(dirName(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return !isInside(path, eng.sysPath("System"));
}

std::vector<std::string> collapseParents(const Engine& eng, std::set<std::string> paths) {
  std::vector<std::string> folders = secVendorFolders();
  std::stable_sort(folders.begin(), folders.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& rel : folders) {
    const std::string dir = eng.sysPath(rel);
    auto names = listNames(dir);
    if (!names) continue;
    bool any = false, all = true;
    for (const std::string& name : *names) {
      if (secIgnorable(name)) continue;
      any = true;
      if (!paths.contains(joinPath({dir, name}))) all = false;
    }
    if (!(any ? all : paths.contains(dir))) continue;
    for (const std::string& name : *names) paths.erase(joinPath({dir, name}));
    paths.insert(dir);
  }
  std::vector<std::string> kept;
  for (const std::string& p : paths) {
    bool inner = false;
    for (std::string up = dirName(p); up != "/" && up != "."; up = dirName(up))
      if (paths.contains(up)) {
        inner = true;
        break;
      }
    if (!inner) kept.push_back(p);
  }
  return kept;
}

SecResult macRemoveSecurity(Engine& eng, const SecReport& report, const std::vector<std::string>& ids,
                            const SecProgressFunc& progress) {
  std::lock_guard lock(securityMu);
  SecResult result;
  auto tell = [&](const char* phase, int step, int total, const std::string& label) {
    if (progress) progress(phase, step, total, label);
  };

  const std::vector<const SecProgram*> chosen = chosenPrograms(report, ids);
  if (chosen.empty()) return result;
  MacOps* mac = macOps(eng.Sys.get());

  std::vector<const SecProgram*> uninstallers;
  for (const SecProgram* p : chosen)
    if (p->Installed && validUninstaller(eng, *p)) uninstallers.push_back(p);
  // The connection services the others rely on go last.
  std::stable_sort(uninstallers.begin(), uninstallers.end(),
                   [](const SecProgram* a, const SecProgram* b) { return !a->product->last && b->product->last; });
  const int steps = static_cast<int>(uninstallers.size()) + 1;
  for (size_t n = 0; n < uninstallers.size(); ++n) {
    tell("uninstall", static_cast<int>(n), steps, uninstallers[n]->Name);
    // Only the adapter runs an uninstaller; its own outcome does not matter,
    // what it left behind is searched for next.
    if (mac) (void)mac->OpenWait(uninstallers[n]->Uninstaller);
    result.Uninstalled.push_back(uninstallers[n]->Name);
  }

  tell("clean", steps - 1, steps, i18n::T("잔여 파일"));
  std::map<std::string, SecProgram> now;
  for (SecProgram& p : findSecurity(eng, eng.Sys->FullDiskAccess())) now.emplace(p.Key, std::move(p));

  std::vector<pick> picks;
  std::set<std::string> picked;
  for (const SecProgram* old : chosen) {
    auto found = now.find(old->Key);
    if (found == now.end() || found->second.Paths.empty()) {
      result.Removed.push_back(old->Name);
      result.Bytes += old->Size;
      continue;
    }
    const SecProgram& fresh = found->second;
    if (old->product && old->product->vendorOnly && fresh.Installed) {
      result.Failed.push_back({.Name = old->Name, .Reason = i18n::T("제조사 제거 프로그램에서 제거하지 않음")});
      continue;
    }
    // Only what goes counts as freed: files left behind are not.
    pick pk{.name = old->Name, .size = 0, .labels = fresh.labels, .paths = {}};
    bool refused = false;
    for (const Target& t : fresh.Paths) {
      // Files of unlisted programs that appeared after the scan were never
      // shown to the user.
      const bool seen = old->product || std::any_of(old->Paths.begin(), old->Paths.end(),
                                                    [&](const Target& s) { return s.Path == t.Path; });
      if (!seen) continue;
      if (secSafe(eng, t.Path)) {
        pk.paths.push_back(t.Path);
        pk.size += t.Size;
      } else {
        refused = true;
      }
    }
    if (pk.paths.empty() && refused) {
      // Nothing of it may be moved: it stays, and says so, rather than
      // passing for removed because nothing chosen is left to look at.
      result.Failed.push_back({.Name = old->Name, .Reason = reason(errProtected)});
      continue;
    }
    picked.insert(pk.paths.begin(), pk.paths.end());
    picks.push_back(std::move(pk));
  }

  std::vector<std::string> viaFinder;
  for (const std::string& path : collapseParents(eng, std::move(picked))) {
    if (!isInside(path, eng.Env.Home)) {
      viaFinder.push_back(path);
      continue;
    }
    // Held from the root down: a folder on the way swapped for a link since
    // the search cannot redirect the move.
    auto held = HeldPath::open(path);
    if (!held) continue;
    if (eng.Sys->Trash(*held)) viaFinder.push_back(path);
  }
  std::string failure = i18n::T("삭제 실패");
  if (!viaFinder.empty() && mac) failure = finderReason(mac->FinderTrash(viaFinder), result);

  std::vector<std::string> vanished;
  for (const pick& pk : picks) {
    bool left = false;
    for (const std::string& path : pk.paths) {
      if (secExists(path)) {
        left = true;
        continue;
      }
      vanished.push_back(path);
      if (path.find("/LaunchDaemons/") != std::string::npos || path.ends_with(".kext")) result.Reboot = true;
    }
    if (left) {
      result.Failed.push_back({.Name = pk.name, .Reason = failure});
      continue;
    }
    if (mac)
      for (const std::string& label : pk.labels) mac->Bootout(label);
    result.Removed.push_back(pk.name);
    result.Bytes += pk.size;
  }
  if (mac) mac->KillUnder(vanished);

  for (const SecProgram* p : chosen)
    if (p->Running || !p->Locked.empty()) result.Reboot = true;
  if (!uninstallers.empty()) result.Reboot = true;
  tell("done", steps, steps, i18n::T("완료"));
  return result;
}

}  // namespace sorvo::clean
