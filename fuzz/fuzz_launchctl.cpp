// Fuzzes the three launchctl parsers in the order the macOS adapter applies
// them to one domain's texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/clean/mac/launch_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sorvo::clean::LaunchStates user, system;
  sorvo::clean::parseLaunchList(text, user);
  sorvo::clean::parseDisabled(text, user);
  sorvo::clean::parseLaunchPrint(text, system);
  sorvo::clean::parseDisabled(text, system);
  // The disabled table marks a job one way or the other, never both.
  for (const auto* states : {&user, &system})
    for (const auto& [label, state] : *states)
      if (label.empty() || (state.Disabled && state.Enabled)) __builtin_trap();
  return 0;
}
