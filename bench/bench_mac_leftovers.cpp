// Times the macOS junk scan of a fake home whose Application Support holds
// n folders named by identifiers of removed applications, n folders named
// like their products and n plain folders that name none of them, for
// growing n, against du -sk of the same home in the same
// run (bench/paired.h). The scan's share of du's time should stay about the
// same as n grows: the product-named folders join their groups by a look-up,
// not by a pass over every group.
//
//   bench_mac_leftovers [folder]   (the homes are built afresh below folder, default /tmp/sorvo-bench-leftovers)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "internal/clean/engine.h"
#include "internal/proc/proc.h"

namespace {

using namespace sorvo;

void du(const std::string& path) {
  std::string tool = proc::FindOnPath("du");
  proc::Output out = proc::Run(proc::Command{tool.empty() ? "/usr/bin/du" : tool, {"-sk", path}, std::chrono::minutes(10)});
  if (!out.succeeded()) {
    std::fprintf(stderr, "du failed (status %d)\n", out.status);
    std::exit(1);
  }
}

// One small file in each folder, so that every folder is measured.
void folderWithFile(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "data") << "x";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path root = argc > 1 ? argv[1] : "/tmp/sorvo-bench-leftovers";
  for (int n : {500, 1000, 2000, 4000}) {
    const std::filesystem::path home = root / std::to_string(n);
    std::filesystem::remove_all(home);
    const std::filesystem::path support = home / "Library/Application Support";
    for (int i = 0; i < n; ++i) {
      const std::string k = std::to_string(i);
      folderWithFile(support / ("com.vendor" + k + ".Product" + k));
      folderWithFile(support / ("Product" + k + "Data"));
      folderWithFile(support / ("Unrelated" + k));
    }
    auto eng = clean::NewFor(home.string(), clean::OS::Darwin);
    if (!eng) {
      std::fprintf(stderr, "engine: %s\n", eng.error().message().c_str());
      return 1;
    }
    du(home.string());  // warm the caches for both
    const std::vector<bench::Contender> contenders = {{"du -sk of the home", [&] { du(home.string()); }},
                                                      {"junk scan", [&] { (void)(*eng)->Scan(); }}};
    bench::print(std::to_string(n) + " identifier, product and plain folders each", contenders,
                 bench::interleaved(3, contenders, [] {}));
    std::filesystem::remove_all(home);
  }
  return 0;
}
