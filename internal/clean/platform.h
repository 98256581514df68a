#pragma once
// Everything that differs between the systems the engine runs on, in one
// value built once per engine: the environment, the platform operations, the
// rules, the guard, and the few parts only some systems have. Each system's
// folder (mac/, linux/, win/) assembles its own value; platform.cpp alone
// knows them by name and picks one by the OS of the environment.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/guard.h"
#include "internal/clean/index.h"
#include "internal/clean/model.h"
#include "internal/clean/system.h"
#include "internal/clean/win_system.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

struct Engine;
struct StartupReport;
struct ToggleResult;
struct StartupResult;
struct SecReport;
struct SecResult;
struct AppReport;
struct AppResult;
struct UApp;
struct UninstallResult;
using SecProgressFunc = std::function<void(const std::string&, int, int, const std::string&)>;

// One system's variant of the startup-items tool (the engine's ScanStartup,
// SetStartup and RemoveStartup, which also keep a switch and a removal apart).
class StartupTool {
 public:
  virtual ~StartupTool() = default;
  virtual StartupReport Scan(Engine& eng, bool login) = 0;
  virtual ToggleResult Set(Engine& eng, StartupReport& report, const std::string& id, bool on) = 0;
  virtual StartupResult Remove(Engine& eng, const StartupReport& report, const std::vector<std::string>& ids) = 0;
};

// One system's variant of the security-programs tool (the engine's
// ScanSecurity, SecIcon and RemoveSecurity).
class SecurityTool {
 public:
  virtual ~SecurityTool() = default;
  virtual SecReport Scan(Engine& eng) = 0;
  // The PNG bytes of the program's icon; "" when there is none.
  virtual std::string Icon(Engine& eng, const SecReport& report, const std::string& id) = 0;
  virtual SecResult Remove(Engine& eng, const SecReport& report, const std::vector<std::string>& ids,
                           const SecProgressFunc& progress) = 0;
};

// One system's variant of the built-in-apps tool (the engine's ScanApps,
// AppIcon and RemoveApps).
class AppsTool {
 public:
  virtual ~AppsTool() = default;
  virtual AppReport Scan(Engine& eng) = 0;
  // The PNG bytes of the app's icon; "" when there is none.
  virtual std::string Icon(Engine& eng, const AppReport& report, const std::string& id) = 0;
  virtual AppResult Remove(Engine& eng, const AppReport& report, const std::vector<std::string>& ids) = 0;
};

// One system's variant of the app uninstaller (the engine's ScanUninstall,
// RemoveUninstall and UninstallIcon, which sort, number and total the apps
// and keep two removals apart).
class UninstallTool {
 public:
  virtual ~UninstallTool() = default;
  // The installed apps in the order found, with their leftovers.
  virtual std::vector<UApp> Scan(Engine& eng) = 0;
  // Removes the chosen apps, given in report order, and tells result.
  virtual void Remove(Engine& eng, const std::vector<const UApp*>& chosen, UninstallResult& result) = 0;
  // The PNG bytes of the app's icon; "" when there is none.
  virtual std::string Icon(Engine& eng, const UApp& app) = 0;
};

// How the clean removes the items that need administrator rights: every
// target is checked again, then all that pass go to one call, so that the
// user is asked for a password at most once.
struct AdminRemoval {
  // No error while path may still go.
  std::function<errors::Error(const std::string& path)> check{};
  // Removes the paths; the error is about the call as a whole (callers look
  // at each path afterwards).
  std::function<errors::Error(const std::vector<std::string>& paths)> remove{};

  explicit operator bool() const { return check && remove; }
};

// A place the page may have the system's opener show, as the opener's
// arguments (those of macOS's "open").
struct Place {
  std::vector<std::string> args{};
  bool mustExist = false;  // args.front() is a folder that must exist now
};

// The place the page names with what ("trash", "keychain", ...), given the
// path the page sent along; none when this system has no such place.
using Places = std::function<std::optional<Place>(std::string_view what, const std::string& path)>;

// Adds to the installed index what the system records beyond
// System::Installed (the programs of the Windows uninstall registry), before
// the rules run.
using BeforeRules = std::function<void(Installed& installed)>;

// Empties a place that is no file, named by a target's Special (the
// Recycle Bin): the bytes freed, or why not.
using SpecialClean = std::function<errors::ErrorOr<int64_t>(const Target& target)>;

// Removes one registry target of a clean (one that carries a RegRef); the
// bytes freed.
using RegistryClean = std::function<errors::ErrorOr<int64_t>(Engine& eng, const Target& target)>;

// The folders the large-file finder searches on one system, as the system
// names them: links not yet resolved, missing or repeated ones not yet
// dropped (the finder does that alike for every system).
struct LargeFolders {
  std::string downloads{};  // where old installers are looked for
  std::vector<std::string> candidates{};  // in search order
};
using LargeCandidates = std::function<LargeFolders(const Env& env)>;

struct Platform {
  clean::Env Env{};
  std::shared_ptr<System> Sys{};
  std::shared_ptr<WinSystem> Win{};  // only for the simulated Windows
  std::vector<Rule> Rules{};         // in display order
  clean::Guard Guard{};
  std::shared_ptr<StartupTool> Startup{};  // none where the tool has no variant for the system
  std::shared_ptr<SecurityTool> Security{};  // none: the system has no security programs to find
  std::shared_ptr<AppsTool> Apps{};          // none: the system ships no removable apps
  std::shared_ptr<UninstallTool> Uninstall{};  // none where the uninstaller is not offered
  AdminRemoval Admin{};                    // none where no item ever needs administrator rights
  clean::Places Places{};
  clean::BeforeRules BeforeRules{};  // none where System::Installed knows every program
  SpecialClean Special{};            // none where every target is a file
  RegistryClean Registry{};          // none where the system has no registry
  std::string BackupRoot{};          // where each clean's registry backups go; empty without a registry
  LargeCandidates Large{};           // none where the finder has no folders for the system
};

// The system the -os option names: "windows" and "linux" are theirs,
// anything else is macOS.
OS parseOS(std::string_view text);

// The system this program was built for and runs on: macOS or Linux.
OS hostOS();

// The engine for the entry point, over a fake home folder when home is set.
// Without one it works on the real system, which must then be the host's
// own (real Windows never is): no rules of one system ever run on another's
// real files.
errors::ErrorOr<std::shared_ptr<Engine>> NewFor(const std::string& home, OS os);

// Assembles an engine (sys must not be null) with the parts of env.OS. A
// missing clock becomes the wall clock; a sys that also implements WinSystem
// becomes Win too.
std::shared_ptr<Engine> NewWith(std::shared_ptr<System> sys, std::vector<Rule> rules, Env env);

// The guard for env.OS: the Windows, Linux or macOS lists, never holding
// the home as a root.
Guard NewGuard(const Env& env);

// The macOS environment: the real one when home is empty, else one rooted
// in the fake home folder.
errors::ErrorOr<Env> DefaultEnv(const std::string& home);

// The folders of user-installed command-line programs this process may
// write to, of /opt/homebrew/bin and /usr/local/bin.
std::vector<std::string> defaultBins();

}  // namespace sorvo::clean
