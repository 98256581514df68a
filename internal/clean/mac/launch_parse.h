#pragma once
// Parsers of launchctl's text output. Each fills a dictionary of job states in
// place and changes only the fields its text speaks about, so that the job
// list and the disabled table of one domain combine into one state per label.
// They never fail: what they cannot read they skip, and a line longer than
// their limit ends them with everything read so far kept.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "internal/clean/mac/mac_records.h"

namespace sorvo::clean {

using LaunchStates = std::map<std::string, LaunchState>;

// Longest lines accepted from "launchctl list", "print-disabled" and "print".
inline constexpr std::size_t kLaunchListLine = 64 * 1024;
inline constexpr std::size_t kDisabledLine = 64 * 1024;
inline constexpr std::size_t kLaunchPrintLine = 4 * 1024 * 1024;

// "launchctl list": rows of PID, last exit status and label. Every listed job
// is loaded; a numeric PID replaces the previous one.
void parseLaunchList(std::string_view text, LaunchStates& states) noexcept;

// "launchctl print-disabled <domain>": rows of a quoted label, "=>" and a
// word that marks the job disabled or explicitly enabled.
void parseDisabled(std::string_view text, LaunchStates& states) noexcept;

// "launchctl print system": the rows of the domain's "services = {" block,
// read like the job list.
void parseLaunchPrint(std::string_view text, LaunchStates& states) noexcept;

}  // namespace sorvo::clean
