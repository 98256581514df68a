#pragma once
// The updater's messages: one line each on standard error, prefixed with the
// local date and time.

#include <ctime>
#include <string>
#include <string_view>

namespace sorvo::update {

// "2006/01/02 15:04:05 " for the local time t.
std::string logPrefix(std::time_t t);

// Writes the prefixed line to standard error.
void logToStderr(std::string_view line);

}  // namespace sorvo::update
