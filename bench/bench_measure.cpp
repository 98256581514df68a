// Times measure over a synthetic home against du -sk on the same tree in the
// same run: one walker alone, the shared walkers on one large tree, and a
// scan in which four rules measure their items at once.
//
//   bench_measure [folder]   (the home is built once in folder, default /tmp/sorvo-bench-measure)

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/synthetic_home.h"
#include "internal/clean/fs/measure.h"
#include "internal/proc/proc.h"

namespace {

using namespace sorvo;
using Clock = std::chrono::steady_clock;

// Runs each contender once per round, in turn, so that a change in the rest
// of the machine's load falls on all of them alike; returns each one's best.
std::vector<double> bestOf(int rounds, const std::vector<std::function<void()>>& contenders) {
  std::vector<double> best(contenders.size(), 1e9);
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < contenders.size(); ++i) {
      auto start = Clock::now();
      contenders[i]();
      best[i] = std::min(best[i], std::chrono::duration<double>(Clock::now() - start).count());
    }
  return best;
}

std::string duTool() {
  std::string du = proc::FindOnPath("du");
  return du.empty() ? "/usr/bin/du" : du;
}

void du(const std::vector<std::string>& paths) {
  std::vector<std::string> args{"-sk"};
  args.insert(args.end(), paths.begin(), paths.end());
  proc::Output out = proc::Run(proc::Command{duTool(), args, std::chrono::minutes(10)});
  if (!out.succeeded()) {
    std::fprintf(stderr, "du failed (status %d): %s\n", out.status, out.err.message().c_str());
    std::exit(1);
  }
}

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* d = readdir(dir)) {
      std::string name = d->d_name;
      if (name != "." && name != "..") out.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  return out;
}

// A junk rule's share of the scan: it lists its folders and measures each entry.
struct Rule {
  const char* name;
  std::vector<std::string> folders;
};

// Runs the rules with at most four at once, as the junk scan does.
void scan(const std::vector<Rule>& rules) {
  std::atomic<size_t> next{0};
  std::vector<std::jthread> running;
  for (int i = 0; i < 4; ++i)
    running.emplace_back([&] {
      for (size_t r; (r = next++) < rules.size();)
        for (const std::string& folder : rules[r].folders)
          for (const std::string& item : entriesOf(folder)) (void)clean::measure(item);
    });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/tmp/sorvo-bench-measure";
  std::string home;
  bench::HomeShape shape = bench::syntheticHome(base, home);
  std::printf("tree: %s\n", home.c_str());
  std::printf("shape: %s\n", shape.describe().c_str());
  std::printf("cores: %u\n\n", std::thread::hardware_concurrency());

  // Warm the cache for both sides.
  du({home});
  clean::Measurement total = clean::measure(home);
  std::printf("measure: %lld files, %lld KiB on disk, %lld denied (du -sk also counts folders' own blocks and a\n"
              "         hard-linked file once)\n\n",
              static_cast<long long>(total.Files), static_cast<long long>(total.Bytes / 1024),
              static_cast<long long>(total.Denied));

  const int rounds = 7;
  clean::Walkers alone(1);
  std::vector<double> t = bestOf(rounds, {[&] { du({home}); }, [&] { (void)alone.measure(home); },
                                          [&] { (void)clean::measure(home); }});
  std::printf("whole home, best of %d rounds:\n", rounds);
  std::printf("  du -sk                      %7.3f s\n", t[0]);
  std::printf("  measure, one walker         %7.3f s  = %.2fx du -sk\n", t[1], t[1] / t[0]);
  std::printf("  measure, shared walkers     %7.3f s  = %.2fx du -sk\n\n", t[2], t[2] / t[0]);

  const std::vector<Rule> rules = {
      {"app caches", {home + "/Library/Caches"}},
      {"logs", {home + "/Library/Logs"}},
      {"developer caches", {home + "/Library/Developer/Xcode/DerivedData", home + "/.npm/_cacache"}},
      {"package trees", {home + "/Projects"}},
      {"app data", {home + "/Library/Application Support", home + "/Library/Containers"}},
      {"trash", {home + "/.Trash"}},
      {"mail and music", {home + "/Library/Mail", home + "/Music"}},
  };
  std::vector<std::string> scanned;
  size_t items = 0;
  for (const Rule& r : rules)
    for (const std::string& f : r.folders) {
      scanned.push_back(f);
      items += entriesOf(f).size();
    }
  t = bestOf(rounds, {[&] { du(scanned); }, [&] { scan(rules); }});
  std::printf("scan of %zu rules (%zu items measured), four rules at once, best of %d rounds:\n", rules.size(),
              items, rounds);
  std::printf("  du -sk of the same folders  %7.3f s\n", t[0]);
  std::printf("  scan                        %7.3f s  = %.2fx du -sk\n", t[1], t[1] / t[0]);
  std::printf("  most walking threads at once: %d (budget 4)\n", clean::Walkers::shared().peak());
  return 0;
}
