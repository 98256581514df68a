#include "internal/clean/win/win_platform.h"

#include <filesystem>

#include "internal/clean/fake_system.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/win/environment.h"
#include "internal/clean/win/fake_win.h"
#include "internal/clean/win/registry.h"
#include "internal/clean/win/rules.h"
#include "internal/clean/win/win_apps.h"
#include "internal/clean/win/scans.h"
#include "internal/clean/win/startup.h"
#include "internal/clean/win/uninstall.h"
#include "internal/clean/win/win_security.h"
#include "internal/clean/win/win_uninstall.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// The simulated machine: the file side an empty machine whose Trash is the
// folder .Trash in the home, beside the registry, packages and bin of
// FakeWin seeded from the fake root.
struct simulatedWindows final : FakeSystem, FakeWin {};

// The registry backups of the cleans, or the one of them the page names.
// The page's path is judged by where it really leads, so a link inside the
// folder cannot open a place outside it.
Place backupPlace(const std::filesystem::path& dir, const std::string& wanted) {
  std::string target = dir.string();
  if (!wanted.empty()) {
    std::error_code ec1, ec2;
    std::string real = std::filesystem::weakly_canonical(wanted, ec1).string();
    std::string realDir = std::filesystem::weakly_canonical(dir, ec2).string();
    if (!ec1 && !ec2 && real.starts_with(realDir + "/")) target = wanted;
  }
  return Place{.args = {target}, .mustExist = true};
}

// The user's known Downloads and Desktop folders, then the usual names below
// the home.
LargeFolders winLargeFolders(const Env& env) {
  LargeFolders f{.downloads = env.Win.Downloads, .candidates = {env.Win.Downloads, env.Win.Desktop}};
  for (std::string_view name : {"Documents", "Movies", "Videos", "Music", "Pictures"})
    f.candidates.push_back(joinPath({env.Home, name}));
  return f;
}

}  // namespace

errors::ErrorOr<Platform> winPlatform(const std::string& home) {
  SORVO_TRY_ASSIGN(const std::string folder, requiredHome(home, i18n::T("가짜 Windows는 -home 폴더가 필요합니다")));
  Env env = WinEnv(folder);
  auto sys = std::make_shared<simulatedWindows>();
  sys->Home = env.Home;
  sys->BackupHome = env.Home;
  sys->FullDisk = true;
  sys->LoadSeed(joinPath({folder, "registry.json"}));
  return Platform{.Env = std::move(env), .Sys = std::move(sys), .Rules = WinRules()};
}

void addWinParts(Platform& p) {
  p.Large = winLargeFolders;
  p.Apps = winAppsTool();
  p.Startup = winStartupTool();
  p.BackupRoot = joinPath({p.Env.Win.LocalAppData, "Sorvo", "Backup"});
  // The simulated machine has no certificate store to list.
  p.Security = winSecurityTool();
  p.Places = [backups = p.BackupRoot](std::string_view what, const std::string& path) -> std::optional<Place> {
    if (what == "trash") return Place{.args = {"shell:RecycleBinFolder"}};
    if (what == "keychain") return Place{.args = {"certmgr.msc"}};
    if (what == "backup") return backupPlace(backups, path);
    return std::nullopt;
  };
  p.Uninstall = winUninstallTool();
  if (!p.Win) return;
  p.Registry = cleanReg;
  p.BeforeRules = [env = p.Env, win = p.Win](Installed& installed) { addWinInstalled(env, *win, installed); };
  p.Special = [win = p.Win](const Target& t) -> errors::ErrorOr<int64_t> {
    if (t.Special != kRecycleBin) return errors::Fail(errNotAllowed);
    // What the bin holds now is what emptying it frees.
    const int64_t size = win->RecycleBin().bytes;
    SORVO_TRY(win->EmptyRecycleBin());
    return size;
  };
}

Guard winGuard(const Env& env) { return sparingHome(newWinGuard(env), env); }

}  // namespace sorvo::clean
