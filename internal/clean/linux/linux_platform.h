#pragma once
// Linux as the engine sees it: the environment of the real system or of a
// fake root, the adapter, the rules, and the parts only Linux has.

#include <string>

#include "internal/clean/platform.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// The Linux platform over a fake root folder, or over the real system and
// the running user's home when home is empty.
errors::ErrorOr<Platform> linuxPlatform(const std::string& home);

// The startup-items tool and the places the page may open, for the
// environment p already holds.
void addLinuxParts(Platform& p);

}  // namespace sorvo::clean
