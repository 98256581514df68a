#pragma once
// The arithmetic of a measurement: what one entry adds, and how the totals
// of several walkers combine.

#include <sys/stat.h>

#include "internal/clean/fs/measure.h"

namespace sorvo::clean {

// Counts one entry: its time, and when it is not a folder, the entry itself
// with its space on disk.
void countEntry(Measurement& m, const struct stat& st);

// Counts a failure as denied when the system refused.
void countDenied(Measurement& m, const errors::Error& err);

// Adds the totals of m to into, keeping the newer of the two times.
void addTo(Measurement& into, const Measurement& m);

}  // namespace sorvo::clean
