// The Linux startup tool raced by an attacker (swap_race.h): removals of
// broken autostart entries over a fake Linux home while the autostart folder,
// the entry or the data folder holding the trash keeps being exchanged with
// a link to a copy of the same fixture outside the home.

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

// A user autostart entry whose program is gone, beside one that works, and
// the data folder that holds the trash they go to.
void autostart(const std::string& root) {
  fs::create_directories(root + "/.local/share/applications");
  std::ofstream(root + "/.local/share/applications/editor.desktop") << "[Desktop Entry]\nName=Editor\nExec=sh\n";
  fs::create_directories(root + "/.config/autostart");
  std::ofstream(root + "/.config/autostart/gone-sync.desktop")
      << "[Desktop Entry]\nType=Application\nName=Gone Sync\nExec=/opt/gonesync/bin/gonesync --start\n";
  std::ofstream(root + "/.config/autostart/shell.desktop") << "[Desktop Entry]\nType=Application\nName=Shell\nExec=sh\n";
}

struct Case {
  const char* name;
  const char* swapped;  // relative to the home
};

// Test names show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AutostartRace : public ::testing::TestWithParam<Case> {};

TEST_P(AutostartRace, TheCanaryLosesNothing) {
  const Case& c = GetParam();
  testing::TempDir home;
  auto made = NewFor(home.path(), OS::Linux);
  ASSERT_TRUE(made) << made.error().message();
  Engine& eng = **made;
  testing::runRace({.name = c.name,
                    .home = home.path(),
                    .swapped = c.swapped,
                    // The trash emptied each cycle, so that its names never run out.
                    .plant = [](const std::string& root) {
                      fs::remove_all(root + "/.local/share/Trash");
                      autostart(root);
                    },
                    .scan = [&eng] { return testing::removeEveryStartupItem(eng); }});
}

INSTANTIATE_TEST_SUITE_P(Swaps, AutostartRace,
                         ::testing::Values(Case{"AutostartFolder", ".config/autostart"},
                                           Case{"AutostartEntry", ".config/autostart/gone-sync.desktop"},
                                           // On the way to the trash the removal moves into.
                                           Case{"DataFolder", ".local/share"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvo::clean
