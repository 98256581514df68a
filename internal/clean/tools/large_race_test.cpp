// The large-file finder's move to the Trash raced by an attacker
// (swap_race.h): over a fake Linux home, the Downloads folder, a folder
// between it and the file, or the file itself keeps being exchanged with a
// link to a copy outside the home, whose file has the same name and length.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/platform.h"
#include "internal/clean/swap_race.h"
#include "internal/clean/tools/large.h"
#include "tools/sized_file.h"

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;

constexpr off_t kApparent = 600 << 20;

// A large file two levels below Downloads, and an empty trash; only the
// home's own file takes space on disk, the canary's is all hole (the removal
// compares lengths only).
void bigDownload(const std::string& root, off_t allocated) {
  const std::string trash = root + "/.local/share/Trash";
  fs::remove_all(trash);  // emptied each cycle, so that its names never run out
  fs::create_directories(trash + "/files");
  fs::create_directories(trash + "/info");
  fs::create_directories(root + "/Downloads/sub");
  ASSERT_TRUE(demo::writeSized(root + "/Downloads/sub/big.bin", kApparent, allocated));
}

struct Case {
  const char* name;
  const char* swapped;  // relative to the home
};

// Test names show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LargeRace : public ::testing::TestWithParam<Case> {};

TEST_P(LargeRace, TheCanaryLosesNothing) {
  const Case& c = GetParam();
  testing::TempDir home;
  auto made = NewFor(home.path(), OS::Linux);
  ASSERT_TRUE(made) << made.error().message();
  Engine& eng = **made;
  testing::runRace({.name = c.name,
                    .home = home.path(),
                    .swapped = c.swapped,
                    .plant = [](const std::string& root) { bigDownload(root, kLargeAllocated + (40 << 20)); },
                    .scan = [&eng] {
                      auto rep = std::make_shared<const LargeReport>(eng.ScanLarge());
                      std::vector<std::string> ids;
                      for (const LargeGroup& g : rep->Groups)
                        for (const LargeFile& f : g.Files) ids.push_back(f.ID);
                      return [&eng, rep, ids] {
                        return static_cast<int64_t>(eng.RemoveLarge(*rep, ids).Trashed.size());
                      };
                    },
                    .plantCanary = [](const std::string& root) { bigDownload(root, 0); }});
}

INSTANTIATE_TEST_SUITE_P(Swaps, LargeRace,
                         ::testing::Values(Case{"Downloads", "Downloads"},
                                           Case{"FolderBetween", "Downloads/sub"},
                                           Case{"TheFile", "Downloads/sub/big.bin"},
                                           Case{"TrashItGoesTo", ".local/share/Trash"},
                                           Case{"TrashFilesItGoesTo", ".local/share/Trash/files"},
                                           Case{"TrashInfoItGoesTo", ".local/share/Trash/info"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvo::clean
