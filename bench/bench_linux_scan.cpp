// Times the Linux junk scan and the startup scan on the large demo home
// against du -sk of the same folders in the same run, and prints the ratio.
//
//   bench_linux_scan [folder]   (the home is built afresh in folder, default /tmp/sorvo-bench-linux)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/proc/proc.h"
#include "tools/demohome_linux.h"

namespace {

using namespace sorvo;
using Clock = std::chrono::steady_clock;

// The best of a few runs: the figure least disturbed by the rest of the machine.
double bestOf(int runs, const std::function<void()>& fn) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void du(const std::vector<std::string>& paths) {
  std::string tool = proc::FindOnPath("du");
  std::vector<std::string> args{"-sk"};
  args.insert(args.end(), paths.begin(), paths.end());
  proc::Output out = proc::Run(proc::Command{tool.empty() ? "/usr/bin/du" : tool, args, std::chrono::minutes(10)});
  if (!out.succeeded()) {
    std::fprintf(stderr, "du failed (status %d)\n", out.status);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string home = argc > 1 ? argv[1] : "/tmp/sorvo-bench-linux";
  std::filesystem::remove_all(home);
  demo::LinuxHomeBuilder builder(home, demo::HomeSize::Large);
  const auto built = Clock::now();
  if (!builder.build()) {
    std::fprintf(stderr, "building the home failed: %s\n", builder.error().c_str());
    return 1;
  }
  std::printf("home: %s, %lld files, built in %.2f s\n", home.c_str(), static_cast<long long>(builder.files()),
              std::chrono::duration<double>(Clock::now() - built).count());

  auto eng = clean::NewFor(home, "linux");
  if (!eng) {
    std::fprintf(stderr, "engine: %s\n", eng.error().message().c_str());
    return 1;
  }
  clean::Report first = (*eng)->Scan();
  size_t items = 0;
  for (const clean::Category& c : first.Categories) items += c.Items.size();
  std::printf("junk scan: %zu items, %lld bytes\n", items, static_cast<long long>(first.Total));

  // What the rules measure: the folders they read, as du would add them up.
  const std::vector<std::string> folders = {home + "/.cache", home + "/.config", home + "/.local/share",
                                            home + "/snap",   home + "/.var",    home + "/tmp",
                                            home + "/var",    home + "/.npm",    home + "/.cargo",
                                            home + "/.gradle", home + "/.yarn"};
  const int runs = 5;
  du(folders);  // warm the caches for both
  const double duTime = bestOf(runs, [&] { du(folders); });
  const double scanTime = bestOf(runs, [&] { (void)(*eng)->Scan(); });
  const double startupTime = bestOf(runs, [&] { (void)(*eng)->ScanStartup(false); });
  std::printf("best of %d runs:\n", runs);
  std::printf("  du -sk of the scanned folders  %8.1f ms\n", duTime * 1000);
  std::printf("  junk scan                      %8.1f ms  (%.2fx du)\n", scanTime * 1000, scanTime / duTime);
  std::printf("  startup scan                   %8.1f ms\n", startupTime * 1000);
  return 0;
}
