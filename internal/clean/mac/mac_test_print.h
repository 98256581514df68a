#pragma once
// How the tests of the macOS records show a launchd state in a failure.

#include <ostream>

#include "internal/clean/mac/mac_records.h"

namespace sorvo::clean {

inline void PrintTo(const LaunchState& s, std::ostream* os) {
  *os << "{PID " << s.PID << (s.Loaded ? " loaded" : "") << (s.Disabled ? " disabled" : "")
      << (s.Enabled ? " enabled" : "") << "}";
}

}  // namespace sorvo::clean
