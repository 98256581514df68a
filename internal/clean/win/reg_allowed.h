#pragma once
// Which registry keys and values the rule set may ever delete: the last
// safety net of every registry removal, and the vendor and system names
// under HKCU\Software that are never taken for a removed program's settings.

#include <string_view>

#include "internal/clean/model.h"

namespace sorvo::clean {

// Whether name (compared in lower case) is one of the vendor and system keys
// directly under HKCU\Software that are never offered.
bool reservedSoftwareName(std::string_view name);

// Whether ref may be deleted at all: a value of the startup keys and their
// approval keys, a program's key directly under an uninstall location, or a
// key directly under HKCU\Software that is not reserved. Roots other than
// "HKCU" and "HKLM" never may.
bool regAllowed(const RegRef& ref);

}  // namespace sorvo::clean
