// sorvo-demohome-linux DIR [--size small|medium|large]
//
// Builds the demo Linux home in DIR, which must be missing or empty; run
// sorvo on it with `sorvo -os linux -home DIR`.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/demohome_linux.h"

int main(int argc, char** argv) {
  std::string dir, size = "small";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--size" || arg == "-size") && i + 1 < argc)
      size = argv[++i];
    else if (arg.starts_with("--size="))
      size = arg.substr(7);
    else if (dir.empty() && !arg.starts_with("-"))
      dir = arg;
    else
      dir.clear(), argc = 0;
  }
  using sorvo::demo::HomeSize;
  const HomeSize which = size == "large" ? HomeSize::Large : size == "medium" ? HomeSize::Medium : HomeSize::Small;
  if (dir.empty() || (size != "small" && size != "medium" && size != "large")) {
    std::fprintf(stderr, "usage: sorvo-demohome-linux DIR [--size small|medium|large]\n");
    return 2;
  }
  std::error_code ec;
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_empty(dir, ec)) {
    // Never mixed into a folder that holds anything: the demo's junk would
    // sit beside real files.
    std::fprintf(stderr, "sorvo-demohome-linux: %s is not empty\n", dir.c_str());
    return 1;
  }
  const std::string home = std::filesystem::absolute(dir, ec).lexically_normal().string();
  if (std::string err = sorvo::demo::buildLinuxHome(home, which); !err.empty()) {
    std::fprintf(stderr, "sorvo-demohome-linux: %s\n", err.c_str());
    return 1;
  }
  std::printf("%s\n", home.c_str());
  return 0;
}
