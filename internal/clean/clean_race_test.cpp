// The junk clean raced by an attacker (swap_race.h): real cleans over a fake
// Linux or Windows home while a folder on the way keeps being exchanged with
// a link to a copy of the same junk outside the home.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/platform.h"
#include "internal/clean/swap_race.h"

namespace sorvo::clean {
namespace {

using testing::fillTree;

void linuxCache(const std::string& root) { fillTree(root + "/.cache/app", "junk"); }

void windowsCache(const std::string& root) { fillTree(root + "/Users/tester/AppData/Local/Acme/Cache", "junk"); }

// The data of a program long gone, which the clean moves to the Trash; the
// trash is emptied each cycle, so that its names never run out.
void windowsLeftover(const std::string& root) {
  std::filesystem::remove_all(root + "/Users/tester/.Trash");
  const std::string data = root + "/Users/tester/AppData/Roaming/OldTool";
  fillTree(data, "data");
  testing::setTreeTime(data, std::chrono::system_clock::now() - std::chrono::hours(24 * 400));
}

// The freedesktop Trash with a trashed folder and file, each with its info.
void linuxTrash(const std::string& root) {
  const std::string trash = root + "/.local/share/Trash";
  fillTree(trash + "/files/old", "junk");
  std::ofstream(trash + "/files/note.txt") << "note";
  std::filesystem::create_directories(trash + "/info");
  for (const char* name : {"old", "note.txt"})
    std::ofstream(trash + "/info/" + name + ".trashinfo") << "[Trash Info]\nPath=/home/u/" << name
                                                          << "\nDeletionDate=2024-01-02T03:04:05\n";
}

struct Case {
  const char* name;
  OS os;
  void (*plant)(const std::string& root);
  const char* swapped;  // relative to the home
};

// Test names show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CleanRace : public ::testing::TestWithParam<Case> {};

TEST_P(CleanRace, TheCanaryLosesNothing) {
  const Case& c = GetParam();
  testing::TempDir home;
  auto made = NewFor(home.path(), c.os);
  ASSERT_TRUE(made) << made.error().message();
  Engine& eng = **made;
  testing::runRace({.name = c.name, .home = home.path(), .swapped = c.swapped, .plant = c.plant, .scan = [&eng] {
                      auto rep = std::make_shared<const Report>(eng.Scan());
                      std::vector<std::string> ids;
                      for (const Category& cat : rep->Categories)
                        for (const Item& it : cat.Items) ids.push_back(it.ID);
                      return [&eng, rep, ids] {
                        const Result res = eng.Clean(*rep, ids);
                        return res.Deleted + res.Trashed;
                      };
                    }});
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, CleanRace,
    ::testing::Values(Case{"TargetFolder", OS::Linux, linuxCache, ".cache/app"},
                      Case{"AncestorOfTheTargets", OS::Linux, linuxCache, ".cache"},
                      Case{"FolderInsideATarget", OS::Linux, linuxCache, ".cache/app/sub"},
                      Case{"WindowsTargetFolder", OS::Windows, windowsCache, "Users/tester/AppData/Local/Acme/Cache"},
                      Case{"WindowsAncestorOfTheTarget", OS::Windows, windowsCache, "Users/tester/AppData/Local/Acme"},
                      Case{"WindowsFolderInsideATarget", OS::Windows, windowsCache,
                           "Users/tester/AppData/Local/Acme/Cache/sub"},
                      Case{"WindowsLeftoverFolder", OS::Windows, windowsLeftover, "Users/tester/AppData/Roaming/OldTool"},
                      Case{"WindowsAncestorOfALeftover", OS::Windows, windowsLeftover, "Users/tester/AppData/Roaming"},
                      Case{"TrashFiles", OS::Linux, linuxTrash, ".local/share/Trash/files"},
                      Case{"TrashInfo", OS::Linux, linuxTrash, ".local/share/Trash/info"},
                      Case{"TheTrash", OS::Linux, linuxTrash, ".local/share/Trash"},
                      Case{"FolderInTheTrash", OS::Linux, linuxTrash, ".local/share/Trash/files/old"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvo::clean
