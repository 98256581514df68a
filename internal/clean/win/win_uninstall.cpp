#include "internal/clean/win/win_uninstall.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>
#include <thread>

#include "internal/clean/engine.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/index.h"
#include "internal/clean/text.h"
#include "internal/clean/win/scans.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using namespace std::chrono_literals;

// Uninstallers often hand over to a copy of themselves and exit at once; a
// moment later the registration tells whether the program is gone.
constexpr auto kAfterUninstaller = 1s;

// A path of the simulated drive as the host names it: environment names
// expanded, backslashes turned into slashes, cleaned. A drive path (which the
// simulation cannot reach) stays as it is.
std::string hostPath(const Env& env, const std::string& text) {
  std::string path = expandWinEnv(env, text);
  if (!path.starts_with('/')) return path;
  std::replace(path.begin(), path.end(), '\\', '/');
  return cleanPath(path);
}

// The install folder's own name, without the separators that may end it.
std::string folderName(std::string_view location) {
  while (!location.empty() && (location.back() == '\\' || location.back() == '/')) location.remove_suffix(1);
  return std::string(lastPart(location));
}

// Whether the program of the entry runs: by its install folder's name or by
// its name without version.
bool runs(const Running& running, const uninstEntry& e) {
  const std::string folder = folderName(e.InstallLocation);
  return (!folder.empty() && !running.Uses(folder).empty()) || !running.Uses(winAppStem(e.DisplayName)).empty();
}

// Runtimes and kits other programs need, and this program.
bool neverListed(const std::string& lowerName) {
  return lowerName.find("sorvo") != std::string::npos || lowerName.starts_with("microsoft visual c++") ||
         lowerName.starts_with("microsoft .net") || lowerName.starts_with("microsoft windows desktop runtime") ||
         lowerName.find("windows software development kit") != std::string::npos;
}

bool mentionsMsiexec(const std::string& cmd) { return lowerCase(cmd).find("msiexec") != std::string::npos; }

// Whether another program still registered is installed in folder or inside
// it: a maker's suite often registers each of its parts with one folder, and
// the part uninstalled first must not take the others with it.
bool sharedInstallFolder(Engine& eng, const uninstEntry& gone, const std::string& folder) {
  // Windows names folders without regard to case.
  const std::string dir = lowerCase(cleanPath(folder));
  for (const uninstEntry& other : readUninstall(*eng.Win)) {
    if (other.InstallLocation.empty() || (other.Root == gone.Root && lowerCase(other.Key) == lowerCase(gone.Key)))
      continue;
    const std::string path = lowerCase(hostPath(eng.Env, other.InstallLocation));
    if (path == dir || isInside(path, dir)) return true;
  }
  return false;
}

class WinUninstallTool final : public UninstallTool {
 public:
  std::vector<UApp> Scan(Engine& eng) override { return winScanUninstall(eng); }
  void Remove(Engine& eng, const std::vector<const UApp*>& chosen, UninstallResult& result) override {
    winRemoveUninstall(eng, chosen, result);
  }
  // The page draws the generic picture for every program.
  std::string Icon(Engine&, const UApp&) override { return {}; }
};

}  // namespace

std::string winAppStem(std::string_view name) {
  static const RE2 suffix(R"((?i)[\s(_-]*((version\s+)?v?\d+(\.\d+)+|x64|x86|64-bit|32-bit|\(.*\))\s*$)");
  std::string stem(trimSpace(name));
  for (int round = 0; round < 3; ++round) {
    std::string cut = stem;
    if (!RE2::Replace(&cut, suffix, "")) break;
    cut = std::string(trimSpace(cut));
    if (cut.empty() || cut == stem) break;
    stem = std::move(cut);
  }
  return stem;
}

bool winUnderPrograms(const Env& env, const std::string& path) {
  const std::string clean = cleanPath(path);
  const std::string& local = env.Win.LocalAppData;
  for (const std::string& base : {env.Win.ProgramFiles, env.Win.ProgramFilesX86,
                                  local.empty() ? std::string() : joinPath({local, "Programs"})}) {
    if (base.empty() || !clean.starts_with(base + "/")) continue;
    const std::string rel = clean.substr(base.size() + 1);
    if (rel.empty() || rel == "." || rel.starts_with("..") || rel.find('/') != std::string::npos) continue;
    return !winKeepName(rel);
  }
  return false;
}

std::vector<Target> winAppLeftovers(const Env& env, const uninstEntry& entry) {
  const std::string stem = normName(winAppStem(entry.DisplayName));
  const std::string vendor = normName(entry.Publisher);
  std::vector<Target> found;
  if (stem.size() < 4 || isGeneric(stem) || winKeepName(stem)) return found;
  auto add = [&](const std::string& path) { found.push_back(Target{.Path = path, .Size = measure(path).Bytes}); };
  for (const std::string& base : {env.Win.AppData, env.Win.LocalAppData, env.Win.LocalLow, env.Win.ProgramData}) {
    if (base.empty()) continue;
    auto entries = listEntries(base);
    if (!entries) continue;
    for (const DirEntry& e : *entries) {
      if (!e.isDir()) continue;
      const std::string path = joinPath({base, e.Name});
      const std::string name = normName(e.Name);
      if (name == stem) {
        add(path);
        continue;
      }
      if (vendor.size() < 4 || name != vendor || winKeepName(e.Name)) continue;
      auto inner = listEntries(path);
      if (!inner) continue;
      for (const DirEntry& i : *inner)
        if (i.isDir() && normName(i.Name) == stem) add(joinPath({path, i.Name}));
    }
  }
  return found;
}

bool winStillInstalled(const Env& env, WinSystem& win, const uninstEntry& entry) {
  for (const uninstEntry& now : readUninstall(win)) {
    if (now.Root != entry.Root || lowerCase(now.Key) != lowerCase(entry.Key)) continue;
    const std::string cmd = uninstallCommand(now);
    return mentionsMsiexec(cmd) || !missing(cmdExe(env, cmd));
  }
  return false;
}

std::vector<UApp> winScanUninstall(Engine& eng) {
  std::vector<UApp> apps;
  if (!eng.Win) return apps;
  const Running running = eng.Sys->Running();
  std::set<std::string> seen;
  for (uninstEntry& e : readUninstall(*eng.Win)) {
    if (e.DisplayName.empty() || e.SysComp || !e.ParentKey.empty() || trimSpace(e.UninstallString).empty()) continue;
    const std::string lower = lowerCase(e.DisplayName);
    if (neverListed(lower) || !seen.insert(lower).second) continue;
    UApp app{.Name = e.DisplayName,
             .BundleID = e.Sub,
             .Path = e.InstallLocation.empty() ? std::string() : hostPath(eng.Env, e.InstallLocation),
             .Vendor = e.Publisher,
             .AppSize = static_cast<int64_t>(e.EstimatedKB) * 1024,
             .NoUsage = true};
    if (app.AppSize == 0 && !app.Path.empty() && winUnderPrograms(eng.Env, app.Path)) app.AppSize = measure(app.Path).Bytes;
    app.Leftovers = winAppLeftovers(eng.Env, e);
    for (const Target& t : app.Leftovers) app.LeftSize += t.Size;
    app.Size = app.AppSize + app.LeftSize;
    if (runs(running, e)) {
      app.Running = true;
      app.Note = i18n::T(kUninstallRunningNote);
    }
    app.win = std::make_shared<const uninstEntry>(std::move(e));
    apps.push_back(std::move(app));
  }
  return apps;
}

void winRemoveUninstall(Engine& eng, const std::vector<const UApp*>& apps, UninstallResult& result) {
  if (!eng.Win) return;
  const Running running = eng.Sys->Running();
  for (const UApp* app : apps) {
    if (!app->win) continue;
    const uninstEntry& e = *app->win;
    if (app->Running && runs(running, e)) {
      result.Failed.push_back(Skip{.Name = app->Name, .Reason = i18n::T("실행 중")});
      continue;
    }
    // The command line comes from the registry: only the system's own
    // runner gets it, as one text, never a shell of this machine.
    const std::string cmd = uninstallCommand(e);
    if (!mentionsMsiexec(cmd) && missing(cmdExe(eng.Env, cmd))) {
      result.Failed.push_back(Skip{.Name = app->Name, .Reason = i18n::T("제거 프로그램 없음")});
      continue;
    }
    (void)eng.Win->RunWait(cmd);  // judged by the registration afterwards
    std::this_thread::sleep_for(kAfterUninstaller);
    if (winStillInstalled(eng.Env, *eng.Win, e)) {
      result.Failed.push_back(Skip{.Name = app->Name, .Reason = i18n::T("제거되지 않음")});
      continue;
    }
    result.Bytes += app->AppSize;
    const bool admin = eng.Win->IsAdmin();
    // The install folder's bytes are those of AppSize, counted above.
    std::vector<Target> paths = app->Leftovers;
    if (!app->Path.empty() && winUnderPrograms(eng.Env, app->Path) && !sharedInstallFolder(eng, e, app->Path))
      paths.push_back(Target{.Path = cleanPath(app->Path)});
    trashLeftovers(eng, *app, paths, [&](const std::string& path) { return admin || !winNeedsAdmin(eng.Env, path); },
                   result);
  }
}

std::shared_ptr<UninstallTool> winUninstallTool() { return std::make_shared<WinUninstallTool>(); }

}  // namespace sorvo::clean
