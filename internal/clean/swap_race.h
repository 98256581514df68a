#pragma once
// An attacker's race against a removal, for the tests of every tool that
// deletes or moves files: while the removal runs over a fake home, another
// thread keeps exchanging (renameat2 RENAME_EXCHANGE) an entry on its way —
// the target, a folder above it, an entry inside it — with a link to a
// canary: a second copy of the same fixture outside the home, so that a
// followed link reaches entries named exactly like what goes. Whatever the
// timing, the canary must lose nothing (nor gain what was meant for the
// home's own trash), and every fourth cycle runs unattacked and must remove,
// or the attacked cycles prove nothing.
//
// Each case runs a few seconds by default; SORVO_RACE_SECONDS sets the
// seconds per case for a long run.

#include <fcntl.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/test_support.h"
#include "internal/clean/tools/apps.h"
#include "internal/clean/tools/security.h"
#include "internal/clean/tools/startup.h"
#include "internal/clean/tools/uninstall.h"

namespace sorvo::clean::testing {

inline std::chrono::milliseconds racePerCase() {
  const char* given = std::getenv("SORVO_RACE_SECONDS");
  const int seconds = given && *given ? std::atoi(given) : 0;
  return seconds > 0 ? std::chrono::seconds(seconds) : std::chrono::milliseconds(2500);
}

// Files in a small tree below dir: what a cache holds, or the canary.
inline void fillTree(const std::string& dir, const std::string& tag) {
  for (const char* sub : {"", "/sub", "/sub/deeper"}) {
    std::filesystem::create_directories(dir + sub);
    for (int i = 0; i < 8; ++i) std::ofstream(dir + sub + "/" + tag + std::to_string(i)) << std::string(3000, 'x');
  }
}

inline int64_t filesUnder(const std::string& dir) {
  int64_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) ++n;
  return n;
}

inline bool exchangeNames(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Exchanges two names back and forth on a thread of its own; pause() waits
// until the names are in their places again (or one of them is gone).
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
  void loop() {
    unsigned spin = 1;
    while (!stop_) {
      if (paused_) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      std::lock_guard lock(mu_);
      if (paused_) continue;
      // The removal may have taken one of the names: then there is nothing
      // to exchange until the next cycle puts it back.
      if (!exchangeNames(a_, b_)) continue;
      ++swaps_;
      // Stay swapped for a varying moment so that every step of the removal
      // gets its chance to meet the link.
      spin = spin * 1103515245u + 12345u;
      const auto hold = std::chrono::steady_clock::now() + std::chrono::nanoseconds((spin >> 16) % 20000);
      while (std::chrono::steady_clock::now() < hold) {
      }
      // Back again; the removal may have taken the link meanwhile, and the
      // next cycle mends that.
      for (int i = 0; i < 100; ++i) {
        if (exchangeNames(a_, b_)) {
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

// The removal of one cycle: how many entries (or bytes) it removed.
using Removal = std::function<int64_t()>;

// The removals of the tools, each of everything its fresh report lets go.
inline Removal removeEveryUninstall(Engine& eng) {
  auto rep = std::make_shared<const UninstallReport>(eng.ScanUninstall());
  std::vector<std::string> ids;
  for (const UApp& app : rep->Apps) ids.push_back(app.ID);
  return [&eng, rep, ids] { return static_cast<int64_t>(eng.RemoveUninstall(*rep, ids).Removed.size()); };
}

inline Removal removeEveryBuiltinApp(Engine& eng) {
  auto rep = std::make_shared<const AppReport>(eng.ScanApps());
  std::vector<std::string> ids;
  for (const BuiltinApp& app : rep->Apps) ids.push_back(app.ID);
  return [&eng, rep, ids] { return static_cast<int64_t>(eng.RemoveApps(*rep, ids).Removed.size()); };
}

inline Removal removeEveryStartupItem(Engine& eng) {
  auto rep = std::make_shared<const StartupReport>(eng.ScanStartup(false));
  std::vector<std::string> ids;
  for (const StartupItem& it : rep->Items)
    if (it.Selectable) ids.push_back(it.ID);
  return [&eng, rep, ids] { return static_cast<int64_t>(eng.RemoveStartup(*rep, ids).Removed.size()); };
}

inline Removal removeEverySecurityProgram(Engine& eng) {
  auto rep = std::make_shared<const SecReport>(eng.ScanSecurity());
  std::vector<std::string> ids;
  for (const SecProgram& p : rep->Programs)
    if (p.Selectable) ids.push_back(p.ID);
  return [&eng, rep, ids] { return static_cast<int64_t>(eng.RemoveSecurity(*rep, ids).Removed.size()); };
}

struct Race {
  std::string name;
  std::string home;     // the fake home; swapped lies below it
  std::string swapped;  // the entry exchanged with the link, relative to home
  // Puts what the removal takes (again) below a home; the canary is made
  // by it too, unless plantCanary is set.
  std::function<void(const std::string& root)> plant;
  // Scans, with the swapper waiting, and answers the removal to race.
  std::function<Removal()> scan;
  std::function<void(const std::string& root)> plantCanary = {};
  // Times racePerCase(), for a removal that waits on purpose in every cycle.
  int lengthFactor = 1;
};

// Runs race for racePerCase() and checks the canary after every cycle.
inline void runRace(const Race& race) {
  namespace fs = std::filesystem;
  TempDir canaryHome;
  const std::string& canary = canaryHome.path();
  (race.plantCanary ? race.plantCanary : race.plant)(canary);
  const int64_t canaryFiles = filesUnder(canary);
  ASSERT_GT(canaryFiles, 0);

  const std::string swapped = race.home + "/" + race.swapped, link = race.home + "/swap-link";
  const std::string into = canary + "/" + race.swapped;
  ASSERT_TRUE(fs::exists(into)) << "the canary has no " << race.swapped;
  auto isLink = [](const std::string& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
  };
  // Puts the names in their places again after a cycle whose removal took
  // one of them while they were exchanged; it never plants through the link.
  auto mend = [&] {
    std::error_code ec;
    if (isLink(swapped) && !isLink(link) && !(fs::exists(fs::symlink_status(link, ec)) && exchangeNames(swapped, link)))
      fs::remove(swapped, ec);
    if (!isLink(link)) {
      fs::remove_all(link, ec);  // the home's own entry, left here when its link went
      fs::create_symlink(into, link);
    }
  };

  const auto until = std::chrono::steady_clock::now() + racePerCase() * race.lengthFactor;
  int cycles = 0;
  int64_t removed = 0, swaps = 0;
  {
    Swapper swapper(swapped, link);
    swapper.pause();
    while (std::chrono::steady_clock::now() < until) {
      mend();
      race.plant(race.home);
      const Removal removal = race.scan();
      const bool attacked = cycles % 4 != 0;
      if (attacked) swapper.resume();
      const int64_t n = removal();
      swapper.pause();
      ++cycles;
      removed += n;
      if (!attacked) {
        EXPECT_GT(n, 0) << "the unattacked cycle " << cycles << " removed nothing";
      }
      const int64_t now = filesUnder(canary);
      if (now != canaryFiles) {
        ADD_FAILURE() << "the canary holds " << now << " files instead of " << canaryFiles << " after cycle " << cycles;
        break;
      }
    }
    swaps = swapper.swaps();
  }
  std::printf("[ race ] %s: %d cycles, %lld swaps, %lld removed, canary files lost: %lld\n", race.name.c_str(),
              cycles, static_cast<long long>(swaps), static_cast<long long>(removed),
              static_cast<long long>(canaryFiles - filesUnder(canary)));
  EXPECT_GT(swaps, 0);
}

}  // namespace sorvo::clean::testing
