#pragma once
// Removing what the updater itself made (its work folder, the staged copy,
// the write probe): through a guard that allows exactly that path and the
// engine's safe tree removal, so nothing else can be reached through it.

#include <string>

#include "internal/errors/errors.h"

namespace sorvo::update {

// Deletes path and what is below it. A path that is already gone is no error.
errors::Error removeOwned(const std::string& path);

// path with its folder resolved through symbolic links (the last component
// as it is), the form the guard compares.
std::string resolvedParent(const std::string& path);

}  // namespace sorvo::update
