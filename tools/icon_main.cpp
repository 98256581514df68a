// sorvo-icon SIZE FILE: writes the application icon rendered at SIZE × SIZE
// pixels as a PNG file. Packaging builds the macOS bundle's icon set from it.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>

#include "internal/icon/icon.h"

namespace {

// The bundle's largest icon is 1024 pixels; the bound only keeps a mistyped
// size from asking for gigabytes.
constexpr int maxSize = 8192;

int usage() {
  std::fprintf(stderr, "usage: sorvo-icon SIZE FILE  (SIZE from 1 to %d pixels)\n", maxSize);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  std::string_view text = argv[1];
  int size = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (ec != std::errc{} || end != text.data() + text.size() || size < 1 || size > maxSize) return usage();

  const auto png = sorvo::icon::PNG(size);
  if (png.empty()) {
    std::fprintf(stderr, "sorvo-icon: could not encode the icon\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "sorvo-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
