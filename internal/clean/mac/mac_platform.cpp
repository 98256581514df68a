#include "internal/clean/mac/mac_platform.h"

#include <unistd.h>

#include <cstdlib>

#include "internal/clean/mac/launch_files.h"
#include "internal/clean/mac/mac_apps.h"
#include "internal/clean/mac/mac_ops.h"
#include "internal/clean/mac/mac_rules.h"
#include "internal/clean/mac/mac_security.h"
#include "internal/clean/mac/mac_system.h"
#include "internal/clean/mac/mac_uninstall.h"
#include "internal/clean/mac/startup.h"
#include "internal/clean/fs/paths.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// The privacy pane of System Settings where the user grants full disk access.
constexpr const char* kFullDiskPane = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

}  // namespace

errors::ErrorOr<Env> DefaultEnv(const std::string& home) {
  Env env{.OS = OS::Darwin, .Now = [] { return std::chrono::system_clock::now(); }};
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

errors::ErrorOr<Platform> macPlatform(const std::string& home) {
  SORVO_TRY_ASSIGN(Env env, DefaultEnv(home));
  // A fake home simulates whatever would change the machine or read the
  // real user's private data.
  auto sys = std::make_shared<macSystem>(env, !home.empty());
  return Platform{.Env = std::move(env), .Sys = std::move(sys), .Rules = MacRules()};
}

namespace {

// The user's own folders below the home; macOS keeps films in Movies and
// has no Videos folder.
LargeFolders macLargeFolders(const Env& env) {
  LargeFolders f{.downloads = joinPath({env.Home, "Downloads"})};
  for (std::string_view name : {"Downloads", "Desktop", "Documents", "Movies", "Music", "Pictures"})
    f.candidates.push_back(joinPath({env.Home, name}));
  return f;
}

}  // namespace

void addMacParts(Platform& p) {
  p.Large = macLargeFolders;
  // The administrator items are broken launch entries of the system-wide
  // startup folders, which only the Finder may move, with the user's
  // password.
  if (std::shared_ptr<MacOps> mac = macOps(p.Sys))
    p.Admin = {.check = [env = p.Env](const std::string& path) { return errors::errorOf(checkStartup(env, path)); },
               .remove = [mac](const std::vector<std::string>& paths) { return mac->FinderTrash(paths); }};
  p.Security = macSecurityTool();
  p.Apps = macAppsTool();
  p.Startup = macStartupTool();
  p.Uninstall = macUninstallTool();
  p.Places = [home = p.Env.Home](std::string_view what, const std::string&) -> std::optional<Place> {
    if (what == "fda") return Place{.args = {kFullDiskPane}};
    if (what == "trash") return Place{.args = {joinPath({home, ".Trash"})}};
    if (what == "keychain") return Place{.args = {"-b", "com.apple.keychainaccess"}};
    return std::nullopt;
  };
}

Guard macGuard(const Env& env) {
  const std::string& h = env.Home;
  auto lib = [&](std::string_view rel) { return joinPath({h, "Library", rel}); };
  std::vector<Guard::root> roots{
      {lib("Caches"), true},
      {lib("Logs"), true},
      {lib("Developer"), true},
      {lib("Application Support"), false},
      {lib("Preferences"), false},
      {lib("Containers"), false},
      {lib("Group Containers"), false},
      {lib("Saved Application State"), false},
      {lib("HTTPStorages"), false},
      {lib("WebKit"), false},
      {lib("Cookies"), false},
      {lib("LaunchAgents"), false},
      {lib("Application Scripts"), false},
      {joinPath({h, ".Trash"}), true},
      {joinPath({h, ".npm"}), true},
      {joinPath({h, ".gradle/caches"}), true},
      {env.Temp, true},
  };
  for (const std::string& bin : env.Bins) roots.push_back({bin, true});
  std::vector<std::string> protectedPaths{
      lib("Application Support/MobileSync"),
      lib("Application Support/AddressBook"),
      lib("Application Support/CallHistoryDB"),
      lib("Application Support/CloudDocs"),
      lib("Application Support/FileProvider"),
      lib("Application Support/iCloud"),
      lib("Application Support/Knowledge"),
      lib("Keychains"),
      lib("Mobile Documents"),
      lib("CloudStorage"),
      lib("Mail"),
      lib("Messages"),
      lib("Photos"),
  };
  return sparingHome(Guard(std::move(roots), std::move(protectedPaths), {}, Guard::Names::Folded), env);
}

}  // namespace sorvo::clean
