#pragma once
// The path guard: the last check before anything is deleted or moved to the
// Trash.

#include <string_view>

namespace sorvo::clean {

// Whether name looks like an operating-system component (Apple and
// Shortcuts identifiers, system groups) or is hidden. Case-sensitive; callers
// pass lower-case names.
bool isAppleName(std::string_view name);

// Whether any "/"-separated component of path, in lower case, is "npki" (the
// folder of Korean public-key certificates).
bool isNPKI(std::string_view path);

}  // namespace sorvo::clean
