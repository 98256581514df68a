#pragma once
// Parser of the background-task-management database as "sfltool dumpbtm"
// prints it: sections of records per user id, each record a numbered header
// followed by "Key: value" lines.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/mac/mac_records.h"

namespace sorvo::clean {

// Longest line accepted from the dump.
inline constexpr std::size_t kBTMLine = 8 * 1024 * 1024;

// The records of the sections whose user id (as printed, in decimal) is one
// of `acceptedUIDs`, in the order of the text; a record repeating the
// Identifier and Path of an earlier one is dropped. Never fails: unreadable
// lines are skipped, and a line longer than kBTMLine ends the parse with the
// records read so far, the one being read included.
std::vector<BTMItem> parseBTM(std::string_view text, const std::set<std::string>& acceptedUIDs) noexcept;

}  // namespace sorvo::clean
