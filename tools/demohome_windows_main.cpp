// sorvo-demohome-windows DIR [--admin]
//
// Builds the fake Windows system drive and its registry.json seed in DIR,
// which must be missing or empty; run sorvo on it with
// `sorvo -os windows -home DIR`. With --admin the simulated process runs as
// an administrator.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/demohome_windows.h"

int main(int argc, char** argv) {
  std::string dir;
  bool admin = false, bad = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--admin" || arg == "-admin")
      admin = true;
    else if (dir.empty() && !arg.starts_with("-"))
      dir = arg;
    else
      bad = true;
  }
  if (dir.empty() || bad) {
    std::fprintf(stderr, "usage: sorvo-demohome-windows DIR [--admin]\n");
    return 2;
  }
  std::error_code ec;
  if (std::filesystem::exists(dir, ec) && !std::filesystem::is_empty(dir, ec)) {
    // Never mixed into a folder that holds anything: the demo's junk would
    // sit beside real files.
    std::fprintf(stderr, "sorvo-demohome-windows: %s is not empty\n", dir.c_str());
    return 1;
  }
  const std::string root = std::filesystem::absolute(dir, ec).lexically_normal().string();
  if (std::string err = sorvo::demo::buildWindowsHome(root, admin); !err.empty()) {
    std::fprintf(stderr, "sorvo-demohome-windows: %s\n", err.c_str());
    return 1;
  }
  std::printf("%s\n", root.c_str());
  return 0;
}
