// Fuzzes the background-task database parser with the user ids the macOS
// adapter accepts.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "internal/clean/mac/btm_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<std::string> accepted{"-2", "0", "501"};
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& item : sorvo::clean::parseBTM(text, accepted)) {
    // A NUL would cut a path short wherever it reaches the system.
    if (item.Path.find('\0') != std::string::npos || item.Exec.find('\0') != std::string::npos)
      __builtin_trap();
    (void)item.Label();
  }
  return 0;
}
