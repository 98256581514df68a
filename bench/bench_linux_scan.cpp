// Times the Linux junk scan and the startup scan on the large demo home
// against du -sk of the same folders in the same run, in interleaved rounds
// (bench/paired.h).
//
//   bench_linux_scan [folder]   (the home is built afresh in folder, default /tmp/sorvo-bench-linux)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "internal/clean/engine.h"
#include "internal/clean/tools/startup.h"
#include "internal/proc/proc.h"
#include "tools/demohome_linux.h"

namespace {

using namespace sorvo;
using Clock = std::chrono::steady_clock;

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

  auto eng = clean::NewFor(home, clean::OS::Linux);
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
  const int rounds = 5;
  du(folders);  // warm the caches for both
  const std::vector<bench::Contender> contenders = {{"du -sk of the scanned folders", [&] { du(folders); }},
                                                    {"junk scan", [&] { (void)(*eng)->Scan(); }},
                                                    {"startup scan", [&] { (void)(*eng)->ScanStartup(false); }}};
  bench::print("Linux demo home", contenders, bench::interleaved(rounds, contenders, [] {}));
  return 0;
}
