// An attacker's race against the removals: while real cleans run over a
// fake Linux home (and real uninstalls over a fake macOS home), another
// thread keeps exchanging (renameat2 RENAME_EXCHANGE) a folder on the way
// with a link to a canary tree outside the home. Whatever the timing, the
// canary must lose nothing.
//
// Each case runs a few seconds by default; SORVO_RACE_SECONDS sets the
// seconds per case for a long run.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "internal/clean/engine.h"
#include "internal/clean/platform.h"
#include "internal/clean/test_support.h"
#include "internal/clean/tools/uninstall.h"

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::chrono::milliseconds perCase() {
  const char* given = std::getenv("SORVO_RACE_SECONDS");
  const int seconds = given && *given ? std::atoi(given) : 0;
  return seconds > 0 ? std::chrono::seconds(seconds) : std::chrono::milliseconds(2500);
}

// Files in a small tree: what a cache holds, and what the canary holds.
void fill(const std::string& dir, const std::string& tag) {
  for (const char* sub : {"", "/sub", "/sub/deeper"}) {
    fs::create_directories(dir + sub);
    for (int i = 0; i < 8; ++i) std::ofstream(dir + sub + "/" + tag + std::to_string(i)) << std::string(3000, 'x');
  }
}

int64_t filesUnder(const std::string& dir) {
  int64_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) ++n;
  return n;
}

// Exchanges two names back and forth on a thread of its own; pause() waits
// until the names are in their places again.
class Swapper {
 public:
  Swapper(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)), thread_([this] { loop(); }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }

  void pause() {
    paused_ = true;
    std::lock_guard lock(mu_);
  }
  void resume() { paused_ = false; }
  int64_t swaps() const { return swaps_; }

 private:
  bool exchange() { return ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0; }

  void loop() {
    unsigned spin = 1;
    while (!stop_) {
      if (paused_) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      std::lock_guard lock(mu_);
      if (paused_) continue;
      // The clean may have removed the swapped-in folder: then there is
      // nothing to exchange until the next cycle refills it.
      if (!exchange()) continue;
      ++swaps_;
      // Stay swapped for a varying moment so that every step of the clean
      // gets its chance to meet the link.
      spin = spin * 1103515245u + 12345u;
      const auto hold = std::chrono::steady_clock::now() + std::chrono::nanoseconds((spin >> 16) % 20000);
      while (std::chrono::steady_clock::now() < hold) {
      }
      // Back again; the clean may have removed the link meanwhile (a link
      // inside a target is junk to it), and the next cycle mends that.
      for (int i = 0; i < 100; ++i) {
        if (exchange()) {
          ++swaps_;
          break;
        }
        std::this_thread::yield();
      }
    }
  }

  const std::string a_, b_;
  std::mutex mu_;
  std::atomic<bool> paused_{false}, stop_{false};
  std::atomic<int64_t> swaps_{0};
  std::thread thread_;
};

struct Case {
  const char* name;
  // The folder exchanged with the link, relative to the home.
  const char* swapped;
  // Where the link points inside the canary.
  const char* into;
};

class CleanRace : public ::testing::TestWithParam<Case> {};

TEST_P(CleanRace, TheCanaryLosesNothing) {
  const Case& c = GetParam();
  TempDir home, canaryHome;
  const std::string canary = canaryHome / "canary";
  fill(canary + "/app", "keep");
  fill(canary + "/sub", "keep");
  const int64_t canaryFiles = filesUnder(canary);
  ASSERT_GT(canaryFiles, 0);

  auto made = NewFor(home.path(), OS::Linux);
  ASSERT_TRUE(made) << made.error().message();
  Engine& eng = **made;
  const std::string swapped = home / c.swapped, link = home / "swap-link";
  fs::create_directories(home / ".cache");
  fs::create_directory_symlink(canary + c.into, link);

  const auto until = std::chrono::steady_clock::now() + perCase();
  int cycles = 0;
  int64_t swaps = 0, freed = 0;
  {
    Swapper swapper(swapped, link);
    swapper.pause();
    while (std::chrono::steady_clock::now() < until) {
      // Refilled and scanned while the swapper waits, so that every cycle
      // cleans real items; only the clean runs against the swaps.
      fill(home / ".cache/app", "junk");
      if (!fs::is_symlink(link)) {
        fs::remove_all(link);  // the swapped folder, left here when its link went
        fs::create_directory_symlink(canary + c.into, link);
      }
      Report rep = eng.Scan();
      std::vector<std::string> ids;
      for (const Category& cat : rep.Categories)
        for (const Item& it : cat.Items) ids.push_back(it.ID);
      swapper.resume();
      freed += eng.Clean(rep, ids).Deleted;
      swapper.pause();
      ++cycles;
      ASSERT_EQ(filesUnder(canary), canaryFiles) << "after cycle " << cycles;
    }
    swaps = swapper.swaps();
  }
  std::printf("[ race ] %s: %d cycles, %lld swaps, canary files lost: %lld\n", c.name, cycles,
              static_cast<long long>(swaps), static_cast<long long>(canaryFiles - filesUnder(canary)));
  EXPECT_GT(swaps, 0);
  EXPECT_GT(freed, 0);  // the cleans did clean
  EXPECT_EQ(filesUnder(canary), canaryFiles);
}

INSTANTIATE_TEST_SUITE_P(Swaps, CleanRace,
                         ::testing::Values(Case{"TargetFolder", ".cache/app", "/app"},
                                           Case{"AncestorOfTheTargets", ".cache", ""},
                                           Case{"FolderInsideATarget", ".cache/app/sub", "/sub"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An installed app with its leftover cache and support folders.
void plantApp(const TempDir& home) {
  fs::create_directories(home / "Applications/Tool.app/Contents/MacOS");
  std::ofstream(home / "Applications/Tool.app/Contents/MacOS/Tool") << "bin";
  std::ofstream(home / "Applications/Tool.app/Contents/Info.plist")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>com.example.tool</string>"
         "<key>CFBundleName</key><string>Tool</string></dict></plist>";
  fill(home / "Library/Caches/com.example.tool", "junk");
  fill(home / "Library/Application Support/com.example.tool", "junk");
}

class UninstallRace : public ::testing::TestWithParam<Case> {};

TEST_P(UninstallRace, TheCanaryLosesNothing) {
  const Case& c = GetParam();
  TempDir home, canaryHome;
  const std::string canary = canaryHome / "canary";
  // Named as what the uninstall removes, so that a followed link would
  // reach these.
  fill(canary + "/apps/Tool.app", "keep");
  fill(canary + "/com.example.tool", "keep");
  fill(canary + "/sub", "keep");
  const int64_t canaryFiles = filesUnder(canary);

  auto made = NewFor(home.path(), OS::Darwin);
  ASSERT_TRUE(made) << made.error().message();
  Engine& eng = **made;
  const std::string swapped = home / c.swapped, link = home / "swap-link";
  plantApp(home);
  fs::create_directory_symlink(canary + c.into, link);

  const auto until = std::chrono::steady_clock::now() + perCase();
  int cycles = 0, removed = 0;
  int64_t swaps = 0;
  {
    Swapper swapper(swapped, link);
    swapper.pause();
    while (std::chrono::steady_clock::now() < until) {
      plantApp(home);
      if (!fs::is_symlink(link)) {
        fs::remove_all(link);
        fs::create_directory_symlink(canary + c.into, link);
      }
      const UninstallReport rep = eng.ScanUninstall();
      std::vector<std::string> ids;
      for (const UApp& app : rep.Apps) ids.push_back(app.ID);
      // Every fourth cycle runs without the attacker: the uninstall must
      // really remove what it is given, or the other cycles prove nothing.
      const bool attacked = cycles % 4 != 0;
      if (attacked) swapper.resume();
      removed += static_cast<int>(eng.RemoveUninstall(rep, ids).Removed.size());
      swapper.pause();
      ++cycles;
      ASSERT_EQ(filesUnder(canary), canaryFiles) << "after cycle " << cycles;
    }
    swaps = swapper.swaps();
  }
  std::printf("[ race ] uninstall %s: %d cycles, %lld swaps, %d removed\n", c.name, cycles,
              static_cast<long long>(swaps), removed);
  EXPECT_GT(swaps, 0);
  EXPECT_GE(removed, (cycles + 3) / 4);  // at least every unattacked uninstall removed the app
  EXPECT_EQ(filesUnder(canary), canaryFiles);
}

INSTANTIATE_TEST_SUITE_P(Swaps, UninstallRace,
                         ::testing::Values(Case{"AppFolder", "Applications", "/apps"},
                                           Case{"AncestorOfTheLeftovers", "Library/Caches", ""},
                                           Case{"LeftoverFolder", "Library/Application Support/com.example.tool", "/sub"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvo::clean
