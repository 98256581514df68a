#pragma once
// Reading what the macOS tools answer: mdfind's attribute lines, lsappinfo's
// process list, plutil's complaints, mdls's attributes and ps's process
// table, and turning a failed run into an error value. Everything here is a
// pure function of the text it is given; the readers never fail and never
// read outside it, and lines longer than kToolLine end a reading early with
// what was read so far.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/errors/errors.h"
#include "internal/proc/proc.h"

namespace sorvo::clean {

// The longest line read from a tool's output.
inline constexpr std::size_t kToolLine = 1 << 20;

// One line of "mdfind -attr kMDItemCFBundleIdentifier -attr
// kMDItemDisplayName": the bundle path, then each attribute as
// "   name = value".
struct SpotlightApp {
  std::string path;  // the text before the first "   kMDItem"; "" when there is none
  std::string id;    // never empty
  std::string name;  // the display name, trimmed; "" when the line has none

  bool operator==(const SpotlightApp&) const = default;
};

// The application a line of mdfind's answer speaks of, when it names a
// bundle identifier.
std::optional<SpotlightApp> parseSpotlightLine(std::string_view line);

// Every bundleID="..." of "lsappinfo list", in order.
std::vector<std::string> parseRunningIDs(std::string_view text);

// Records, for each line of "plutil -lint -s" that begins with one of the
// batch's paths and ": ", the path with the rest of the line, trimmed. A line
// is credited to the longest path it begins with, so that a path that happens
// to be the start of another file's line is never blamed for it.
void parseLintFailures(std::string_view text, const std::vector<std::string>& batch,
                       std::map<std::string, std::string>& failures);

// A date as mdls prints it, "2024-05-01 09:30:00 +0000"; nothing for any
// other text, an impossible date, or one outside what nanoseconds since 1970
// can count.
std::optional<TimePoint> parseMDLSDate(std::string_view text);

// The last use that "mdls -name kMDItemUseCount -name kMDItemLastUsedDate"
// reports: the date when the use count is a decimal number above zero, else
// the zero time.
TimePoint parseLastUsed(std::string_view text);

// The processes of "ps -axo pid=,uid=,comm=" to stop: those of user uid,
// other than processes 0 and 1 and self, whose command (the rest of the line
// after the user id) is one of paths or lies below one. Ids that are not
// positive numbers a process can have are passed over, so that no text can
// turn into a signal for a process group or for every process.
std::vector<int64_t> processesUnder(std::string_view ps, const std::vector<std::string>& paths, int64_t uid,
                                    int64_t self);

// Why a run did not succeed, in the words a log would use ("exit status 1",
// "timed out", why it could not start); no error for a run that exited with
// status 0.
errors::Error runError(const proc::Output& out);

// The error of a Finder script that did not succeed: errFinder when the user
// has not allowed the Finder to be controlled (-1743), errCancelled when the
// user dismissed the password prompt (-128), otherwise errTrash with the
// script's output.
errors::Error finderFailure(const proc::Output& out);

// The error of a refused move to the Trash, from what Foundation's error
// object said: the codes for missing write or read permission (513, 257)
// wrap the system's permission error as well as errTrash, so that the
// reason shown is the lack of permission.
errors::Error trashFailure(bool haveError, long code, std::string_view description);

// "launchctl <action>: <run error> <output>" for a switch that did not take.
errors::Error launchFailure(std::string_view action, const proc::Output& out);

}  // namespace sorvo::clean
