// The Windows tools raced by an attacker (swap_race.h): built-in app
// removals, startup-shortcut removals, security-program removals and
// uninstalls over a simulated Windows while a folder or file on the way keeps
// being exchanged with a link to a copy of the same fixture outside the
// drive.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/platform.h"
#include "internal/clean/swap_race.h"
#include "internal/clean/win/fake_win.h"
#include "tools/lnk_bytes.h"

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;
using testing::fillTree;
using testing::Removal;

constexpr const char* kPackageFolder = "Program Files/WindowsApps/Microsoft.BingNews_4.1.0_x64__8wekyb3d8bbwe";
constexpr const char* kStartup = "Users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup";
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme";
constexpr const char* kUninstaller = "\"%LocalAppData%\\Programs\\Acme Photo\\unins000.exe\" /S";

FakeWin& simulated(Engine& eng) { return dynamic_cast<FakeWin&>(*eng.Win); }

void packageFolder(const std::string& root) { fillTree(root + "/" + kPackageFolder, "part"); }

// A startup shortcut whose program is gone.
void startupShortcut(const std::string& root) {
  fs::create_directories(root + "/" + kStartup);
  std::ofstream(root + "/" + kStartup + "/OldSync.lnk", std::ios::binary)
      << lnkbytes::environmentShortcut(u"%ProgramFiles%\\OldSync\\oldsync.exe");
}

// A maker's folder that no registered program owns.
void vendorFolder(const std::string& root) {
  fillTree(root + "/Users/tester/AppData/Roaming/Wizvera/Veraport", "part");
  std::ofstream(root + "/Users/tester/AppData/Roaming/Wizvera/config.ini") << "[main]";
}

// A program installed for the user with its uninstaller, and its data.
void acmePhoto(const std::string& root) {
  fillTree(root + "/Users/tester/AppData/Local/Programs/Acme Photo", "bin");
  std::ofstream(root + "/Users/tester/AppData/Local/Programs/Acme Photo/unins000.exe") << "exe";
  fillTree(root + "/Users/tester/AppData/Roaming/Acme Photo", "data");
}

Removal builtinApps(Engine& eng) {
  FakeWin& win = simulated(eng);
  {
    std::lock_guard lock(win.mu);
    win.Pkgs = {AppxPackage{.Name = "Microsoft.BingNews",
                            .FullName = "Microsoft.BingNews_4.1.0_x64__8wekyb3d8bbwe",
                            .FamilyName = "Microsoft.BingNews_8wekyb3d8bbwe",
                            .InstallLocation = eng.Env.SysRoot + "/" + kPackageFolder}};
  }
  return testing::removeEveryBuiltinApp(eng);
}

Removal uninstall(Engine& eng) {
  FakeWin& win = simulated(eng);
  for (const auto& [name, value] : {std::pair<const char*, const char*>{"DisplayName", "Acme Photo"},
                                    {"InstallLocation", "%LocalAppData%\\Programs\\Acme Photo"},
                                    {"UninstallString", kUninstaller}})
    win.SetValue("HKCU", kUninstallKey, {}, name, kRegSZ, value, 0, {});
  {
    // Running the uninstaller removes its registration, as a successful one does.
    std::lock_guard lock(win.mu);
    win.RunEffects[kUninstaller] = [&win] { (void)win.RegDeleteKey("HKCU", kUninstallKey); };
  }
  return testing::removeEveryUninstall(eng);
}

struct Case {
  const char* name;
  void (*plant)(const std::string& root);
  Removal (*scan)(Engine& eng);
  const char* swapped;  // relative to the drive
  int lengthFactor = 1;
};

// Test names show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WinRace : public ::testing::TestWithParam<Case> {};

TEST_P(WinRace, TheCanaryLosesNothing) {
  const Case& c = GetParam();
  testing::TempDir drive;
  auto made = NewFor(drive.path(), OS::Windows);
  ASSERT_TRUE(made) << made.error().message();
  Engine& eng = **made;
  testing::runRace({.name = c.name,
                    .home = drive.path(),
                    .swapped = c.swapped,
                    // The trash emptied each cycle, so that its names never run out.
                    .plant = [plant = c.plant](const std::string& root) {
                      fs::remove_all(root + "/Users/tester/.Trash");
                      fs::create_directories(root + "/Users/tester/.Trash");
                      plant(root);
                    },
                    .scan = [&eng, scan = c.scan] { return scan(eng); },
                    .lengthFactor = c.lengthFactor});
}

// The uninstaller waits a second for every program, so its cases run longer
// to see as many cycles as they can.
INSTANTIATE_TEST_SUITE_P(
    Swaps, WinRace,
    ::testing::Values(
        Case{"BuiltinPackageFolder", packageFolder, builtinApps, kPackageFolder},
        Case{"StartupFolder", startupShortcut, testing::removeEveryStartupItem, kStartup},
        Case{"StartupTrashItGoesTo", startupShortcut, testing::removeEveryStartupItem, "Users/tester/.Trash"},
        Case{"StartupShortcut", startupShortcut, testing::removeEveryStartupItem,
             "Users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/OldSync.lnk"},
        Case{"SecurityVendorFolder", vendorFolder, testing::removeEverySecurityProgram, "Users/tester/AppData/Roaming/Wizvera"},
        Case{"SecurityFolderInside", vendorFolder, testing::removeEverySecurityProgram, "Users/tester/AppData/Roaming/Wizvera/Veraport"},
        Case{"SecurityAncestor", vendorFolder, testing::removeEverySecurityProgram, "Users/tester/AppData/Roaming"},
        Case{"UninstallLeftoverFolder", acmePhoto, uninstall, "Users/tester/AppData/Roaming/Acme Photo", 5},
        Case{"UninstallInstallFolder", acmePhoto, uninstall, "Users/tester/AppData/Local/Programs/Acme Photo", 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvo::clean
