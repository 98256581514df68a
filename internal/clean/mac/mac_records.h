#pragma once
// Records that cross the macOS operations (MacOps): launchd job states,
// background-task items and keychain certificates (tools/cert.h).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/clean/tools/cert.h"

namespace sorvo::clean {

// The state of one launchd job.
struct LaunchState {
  int64_t PID = 0;        // process id while running, else 0
  bool Loaded = false;    // loaded in its domain
  bool Disabled = false;  // the domain's disabled table marks it disabled
  bool Enabled = false;   // ... or explicitly enabled; both false: not mentioned

  bool operator==(const LaunchState&) const = default;
};

// launchd state of both domains, keyed by job label; a missing label reads
// as the all-zero state.
struct LaunchInfo {
  std::map<std::string, LaunchState> User{};    // the user's gui/<uid> domain
  std::map<std::string, LaunchState> System{};  // the system domain
};

// One record of the background-task-management database.
struct BTMItem {
  std::string Name{}, Developer{}, Type{}, Identifier{}, Path{}, Exec{}, BundleID{}, Parent{};
  std::vector<std::string> AssocIDs{};
  bool Enabled = false;
  bool Allowed = false;

  // Identifier without a leading decimal number and its dot (the database
  // numbers some identifiers, e.g. "16.com.foo.agent"). The number is an
  // optional sign and digits whose value fits in 64 bits; anything else
  // leaves Identifier unchanged.
  std::string Label() const;
};


}  // namespace sorvo::clean
