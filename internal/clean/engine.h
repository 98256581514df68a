#pragma once
// The cleaning engine: it owns the rule set, the platform operations and the
// path guard, runs the junk scan and hands out report numbers.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/ctx.h"
#include "internal/clean/env.h"
#include "internal/clean/guard.h"
#include "internal/clean/model.h"
#include "internal/clean/platform.h"
#include "internal/clean/system.h"
#include "internal/clean/win_system.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// The startup-items tool's records (tools/startup.h).
struct StartupReport;
struct ToggleResult;
struct StartupResult;
// The security-programs tool's records (tools/security.h).
struct SecReport;
struct SecResult;
// The large-file finder's records (tools/large.h).
struct LargeReport;
struct LargeFile;
struct LargeResult;
struct LargeRoots;
// The built-in-apps tool's records (tools/apps.h).
struct AppReport;
struct AppResult;
// The app uninstaller's records (tools/uninstall.h).
struct UninstallReport;
struct UninstallResult;

// One per process; held by a shared pointer (it owns locks). Several scans
// may run at once on one engine: they share only the report counter.
// Built with NewFor or NewWith (platform.h).
struct Engine {
  explicit Engine(Platform p);

  clean::Env Env;
  std::shared_ptr<System> Sys;
  std::shared_ptr<WinSystem> Win;  // only for the simulated Windows
  std::vector<Rule> Rules;         // in display order
  const clean::Guard Guard;
  // The parts only some systems have (see Platform).
  const std::shared_ptr<StartupTool> Startup;
  const std::shared_ptr<SecurityTool> Security;
  const std::shared_ptr<AppsTool> Apps;
  const std::shared_ptr<UninstallTool> Uninstall;
  const AdminRemoval Admin;
  const clean::Places Places;
  const clean::BeforeRules BeforeRules;
  const SpecialClean Special;
  const RegistryClean Registry;
  const std::string BackupRoot;
  const LargeCandidates Large;

  std::mutex mu;       // guards nextID
  int64_t nextID = 0;  // last report number handed out

  std::mutex bkMu;    // guards the registry-backup fields
  std::string bkDir;  // backup folder of the clean under way
  int bkUsed = 0;     // backup files handed out since the clean began

  // Runs every rule (at most four at once) and returns the numbered,
  // de-duplicated report. progress, when set, receives (done, total, label).
  Report Scan(const ProgressFunc& progress = {});

  // Cleans the chosen items of report: the "First" categories before the
  // others, every target re-checked just before it is touched, items that
  // need administrator rights in one Finder call at the end. Locked items and
  // unknown ids are ignored. progress, when set, receives (done, total, label).
  Result Clean(const Report& report, const std::vector<std::string>& ids, const ProgressFunc& progress = {});

  // The next report number, shared by every kind of report; the first is 1.
  int64_t newReportID();

  // The startup-items tool. login asks macOS to read its background-item
  // database (which prompts for a password); otherwise the last read is
  // used. SetStartup changes the item inside report; a switch and a removal
  // never run at once.
  StartupReport ScanStartup(bool login);
  ToggleResult SetStartup(StartupReport& report, const std::string& id, bool on);
  StartupResult RemoveStartup(const StartupReport& report, const std::vector<std::string>& ids);

  // The security-programs tool. Where the system has none, the scan finds
  // nothing (with full disk access) and the removal removes nothing.
  // RemoveSecurity runs the makers' uninstallers of the chosen programs and
  // moves what is left to the Trash; progress, when set, receives (phase,
  // step, total, label). One removal runs at a time.
  SecReport ScanSecurity();
  std::string SecIcon(const SecReport& report, const std::string& id);
  SecResult RemoveSecurity(const SecReport& report, const std::vector<std::string>& ids,
                           const SecProgressFunc& progress = {});

  // The built-in-apps tool: the removable apps that came with the system,
  // and their removal, each chosen app checked again first. Where the system
  // has none (Linux) the report says so and the removal removes nothing.
  // AppIcon answers "" without a report or for an id it does not hold.
  AppReport ScanApps();
  AppResult RemoveApps(const AppReport& report, const std::vector<std::string>& ids);
  std::string AppIcon(const AppReport* report, const std::string& id);

  // The app uninstaller: the apps the user installed, largest first, each
  // with its leftovers, and the removal of chosen ones with their leftovers.
  // Linux has none (the report says so); one removal runs at a time.
  // UninstallIcon is "" for an unknown report or id.
  UninstallReport ScanUninstall();
  UninstallResult RemoveUninstall(const UninstallReport& report, const std::vector<std::string>& ids);
  std::string UninstallIcon(const UninstallReport& report, const std::string& id);

  // The large-file finder: old installers in the Downloads folder and large
  // files in the user's folders, and their move to the Trash, each file
  // checked again first (checkLarge: no error while it may go).
  LargeReport ScanLarge();
  LargeResult RemoveLarge(const LargeReport& report, const std::vector<std::string>& ids);
  errors::Error checkLarge(const LargeReport& report, const LargeFile& file) const;
  // The resolved Downloads folder and the folders searched, resolved,
  // existing, each once and never the home itself.
  LargeRoots largeRoots() const;

  // One clean's (or tool run's) registry-backup run: begun before anything
  // is removed and ended on every way out; backupUsed names its folder once
  // a backup file was handed out (asked before endBackup). nextBackupFile
  // numbers and names the run's next file for ref, naming the run's folder
  // first when no run was begun.
  void beginBackup();
  void endBackup();
  std::string backupUsed();
  std::string nextBackupFile(const RegRef& ref);

  std::string sysPath(std::string_view p) const;   // p under SysRoot
  std::string homePath(std::string_view p) const;  // p under Home
  bool isLinux() const;

  // The pieces of Clean, exposed for the tools that clean the same way.
  struct Cleaned {
    int64_t bytes = 0;
    std::vector<Skip> skips;
  };
  struct Freed {
    int64_t bytes = 0;
    errors::Error err;
  };
  // Cleans every target of the item; bytes freed and the targets skipped.
  Cleaned cleanItem(Action action, const Item& item);
  // Re-checks one target and removes it (or what is old enough inside it).
  Freed cleanTarget(Action action, const Target& target);
  // Moves the held path to the Trash or deletes it (sparing what the guard
  // protects inside); on a partial failure the bytes freed before it.
  Freed remove(Action action, const HeldPath& held, int64_t size);
};

// Runs tool with args for at most limit and returns what it wrote to
// standard output, whether or not it succeeded ("" when it cannot start).
std::string run(std::chrono::milliseconds limit, const std::string& tool,
                const std::vector<std::string>& args);

// One rule's category. A scanner that fails, by its result or by throwing,
// leaves the category empty with an Error text; it never stops the scan.
Category runRule(const Ctx& ctx, const Rule& rule);

// Removes paths claimed twice so that none is cleaned for two categories:
// "leftovers" keeps its paths first, then the earlier rule and the earlier
// item win. Sizes follow what is kept; item numbers are not changed.
void dedupe(std::vector<Category>& categories);

}  // namespace sorvo::clean
