#pragma once
// The names of registry backups: one dated folder per clean or tool run, and
// in it numbered .reg files named after the key (and value) they hold.

#include <string>

#include "internal/clean/env.h"
#include "internal/clean/model.h"

namespace sorvo::clean {

// The backup folder of a run that starts at now, inside root: root and the
// local time as year-month-day_hhmmss (2026-03-05_141502).
std::string backupFolder(const std::string& root, TimePoint now);

// The name of the run's n-th backup file, for ref: n padded to three digits,
// a space, the key's last component (with " - " and the value's name for a
// named value) made safe for a file name and cut to 60 bytes, and ".reg".
std::string backupFileName(int n, const RegRef& ref);

}  // namespace sorvo::clean
