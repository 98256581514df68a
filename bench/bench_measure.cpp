// Times measure over a synthetic home against du -sk, and gdu when it is
// installed, on the same tree in the same run: one walker alone, the shared
// walkers on the whole home, and a scan in which four rules measure their
// items at once.
//
// The contenders run in turn, round after round (A B A B ...), and each
// figure is the median over the rounds of the ratio of a contender's time to
// du's time in the same round, with the least of those ratios: a change in
// the rest of the machine's load then falls on both sides of a ratio alike.
//
//   bench_measure [-rounds N] [-cold] [folder]
//
// The home is built once in folder (default /tmp/sorvo-bench-measure). With
// -cold, which needs root, the system's caches are dropped before every run
// as well, so that every contender reads the tree from the disk.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "bench/synthetic_home.h"
#include "internal/clean/fs/host.h"
#include "internal/clean/fs/measure.h"
#include "internal/proc/proc.h"

namespace {

using namespace sorvo;
using bench::Contender;
using bench::interleaved;
using bench::print;

void runTool(const std::string& tool, std::vector<std::string> args) {
  proc::Output out = proc::Run(proc::Command{tool, std::move(args), std::chrono::minutes(10)});
  if (!out.succeeded()) {
    std::fprintf(stderr, "%s failed (status %d): %s\n", tool.c_str(), out.status, out.err.message().c_str());
    std::exit(1);
  }
}

std::string duTool() {
  std::string du = proc::FindOnPath("du");
  return du.empty() ? "/usr/bin/du" : du;
}

void du(const std::vector<std::string>& paths) {
  std::vector<std::string> args{"-sk"};
  args.insert(args.end(), paths.begin(), paths.end());
  runTool(duTool(), std::move(args));
}

// gdu walks with as many threads as there are cores; -n -p -s prints only
// the total, without its interactive screen.
void gdu(const std::string& gduTool, const std::string& path) { runTool(gduTool, {"-n", "-p", "-s", path}); }

const char kDropCaches[] = "/proc/sys/vm/drop_caches";

bool canDropCaches() { return access(kDropCaches, W_OK) == 0; }

// Writes back and then forgets the cached pages, folder entries and inodes
// of every file system.
void dropCaches() {
  sync();
  int fd = open(kDropCaches, O_WRONLY | O_CLOEXEC);
  if (fd < 0 || write(fd, "3", 1) != 1) {
    std::perror(kDropCaches);
    std::exit(1);
  }
  close(fd);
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
  std::string base = "/tmp/sorvo-bench-measure";
  int rounds = 7;
  bool cold = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-cold") == 0)
      cold = true;
    else if (std::strcmp(argv[i], "-rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else
      base = argv[i];
  }
  if (cold && !canDropCaches()) {
    std::fprintf(stderr, "-cold: %s cannot be written here (it needs root), so the caches cannot be dropped\n",
                 kDropCaches);
    return 2;
  }

  std::string home;
  bench::HomeShape shape = bench::syntheticHome(base, home);
  const std::string gduTool = proc::FindOnPath("gdu");
  std::printf("tree: %s\n", home.c_str());
  std::printf("shape: %s\n", shape.describe().c_str());
  std::printf("cores: %d (affinity mask)\n", clean::host::usableCores());
  std::printf("gdu: %s\n", gduTool.empty() ? "not installed" : gduTool.c_str());
  std::printf("cache: %s\n\n", cold ? "dropped before every run" : "warm");

  // Warm the cache for all sides, and look at what measure counts.
  du({home});
  clean::Measurement total = clean::measure(home);
  std::printf("measure: %lld files, %lld KiB on disk, %lld denied (du -sk also counts folders' own blocks and a\n"
              "         hard-linked file once)\n\n",
              static_cast<long long>(total.Files), static_cast<long long>(total.Bytes / 1024),
              static_cast<long long>(total.Denied));

  const std::function<void()> before = cold ? std::function<void()>(dropCaches) : [] {};
  clean::Walkers alone(1);
  std::vector<Contender> whole = {{"du -sk", [&] { du({home}); }}};
  if (!gduTool.empty()) whole.push_back({"gdu", [&] { gdu(gduTool, home); }});
  // A single walker matters on one core; on a cold cache it only shows how
  // long one request at a time keeps the disk waiting.
  if (!cold) whole.push_back({"measure, one walker", [&] { (void)alone.measure(home); }});
  whole.push_back({"measure, shared walkers", [&] { (void)clean::measure(home); }});
  print("whole home", whole, interleaved(rounds, whole, before));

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
  std::vector<Contender> scanOf = {{"du -sk of the same folders", [&] { du(scanned); }},
                                   {"scan", [&] { scan(rules); }}};
  char title[128];
  std::snprintf(title, sizeof title, "scan of %zu rules (%zu items measured), four rules at once", rules.size(),
                items);
  print(title, scanOf, interleaved(rounds, scanOf, before));
  std::printf("most walking threads at once: %d (cap %d)\n", clean::Walkers::shared().peak(),
              clean::Walkers::kDiskWalkers);
  return 0;
}
