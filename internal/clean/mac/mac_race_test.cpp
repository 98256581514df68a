// The macOS tools raced by an attacker (swap_race.h): uninstalls, built-in
// app removals, launch-job removals and security-program removals over a
// fake macOS home while a folder or file on the way keeps being exchanged
// with a link to a copy of the same fixture outside the home.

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

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;
using testing::fillTree;
using testing::Removal;

void bundle(const std::string& path, const std::string& id) {
  fs::create_directories(path + "/Contents/MacOS");
  std::ofstream(path + "/Contents/MacOS/main") << "bin";
  std::ofstream(path + "/Contents/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                  "<key>CFBundleIdentifier</key><string>"
                                               << id << "</string></dict></plist>";
  fillTree(path + "/Contents/Resources", "res");
}

// A launch job whose program is gone.
void brokenJob(const std::string& path, const std::string& label) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>" << label
                      << "</string><key>Program</key><string>/gone/" << label
                      << "</string><key>RunAtLoad</key><true/></dict></plist>";
}

// An installed app with its leftover cache and support folders.
void toolWithLeftovers(const std::string& root) {
  bundle(root + "/Applications/Tool.app", "com.example.tool");
  fillTree(root + "/Library/Caches/com.example.tool", "junk");
  fillTree(root + "/Library/Application Support/com.example.tool", "junk");
}

void garageBand(const std::string& root) {
  bundle(root + "/Applications/GarageBand.app", "com.apple.garageband10");
  fillTree(root + "/Library/Application Support/GarageBand", "loop");
  fillTree(root + "/Library/Audio/Apple Loops/Apple", "loop");
}

void launchJobs(const std::string& root) {
  brokenJob(root + "/Library/LaunchAgents/com.example.agent.plist", "com.example.agent");
  brokenJob(root + "/Library/LaunchDaemons/com.example.daemon.plist", "com.example.daemon");
}

void veraport(const std::string& root) {
  bundle(root + "/Applications/Veraport/Veraport.app", "com.wizvera.veraport");
  fillTree(root + "/Library/Application Support/wizvera/veraport", "part");
  brokenJob(root + "/Library/LaunchAgents/com.wizvera.veraport.plist", "com.wizvera.veraport");
}

struct Case {
  const char* name;
  void (*plant)(const std::string& root);
  Removal (*scan)(Engine& eng);
  const char* swapped;  // relative to the home
};

// Test names show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MacRace : public ::testing::TestWithParam<Case> {};

TEST_P(MacRace, TheCanaryLosesNothing) {
  const Case& c = GetParam();
  testing::TempDir home;
  auto made = NewFor(home.path(), OS::Darwin);
  ASSERT_TRUE(made) << made.error().message();
  Engine& eng = **made;
  testing::runRace({.name = c.name,
                    .home = home.path(),
                    .swapped = c.swapped,
                    // The trash emptied each cycle, so that its names never run out.
                    .plant = [plant = c.plant](const std::string& root) {
                      fs::remove_all(root + "/.Trash");
                      fs::create_directories(root + "/.Trash");
                      plant(root);
                    },
                    .scan = [&eng, scan = c.scan] { return scan(eng); }});
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, MacRace,
    ::testing::Values(
        Case{"UninstallAppFolder", toolWithLeftovers, testing::removeEveryUninstall, "Applications"},
        Case{"UninstallAncestorOfTheLeftovers", toolWithLeftovers, testing::removeEveryUninstall, "Library/Caches"},
        Case{"UninstallLeftoverFolder", toolWithLeftovers, testing::removeEveryUninstall, "Library/Application Support/com.example.tool"},
        Case{"UninstallTrashItGoesTo", toolWithLeftovers, testing::removeEveryUninstall, ".Trash"},
        Case{"BuiltinBundle", garageBand, testing::removeEveryBuiltinApp, "Applications/GarageBand.app"},
        Case{"BuiltinAppFolder", garageBand, testing::removeEveryBuiltinApp, "Applications"},
        Case{"BuiltinExtra", garageBand, testing::removeEveryBuiltinApp, "Library/Application Support/GarageBand"},
        Case{"BuiltinAncestorOfAnExtra", garageBand, testing::removeEveryBuiltinApp, "Library/Audio/Apple Loops"},
        Case{"LaunchAgentsFolder", launchJobs, testing::removeEveryStartupItem, "Library/LaunchAgents"},
        Case{"LaunchJobFile", launchJobs, testing::removeEveryStartupItem, "Library/LaunchAgents/com.example.agent.plist"},
        Case{"LaunchDaemonsFolder", launchJobs, testing::removeEveryStartupItem, "Library/LaunchDaemons"},
        Case{"SecurityAppFolder", veraport, testing::removeEverySecurityProgram, "Applications/Veraport"},
        Case{"SecurityVendorFolder", veraport, testing::removeEverySecurityProgram, "Library/Application Support/wizvera"},
        Case{"SecurityProductFolder", veraport, testing::removeEverySecurityProgram, "Library/Application Support/wizvera/veraport"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvo::clean
