#pragma once
// macOS as the engine sees it: the environment, the adapter, the rules and
// the guard's lists, and the parts only macOS has.

#include <string>

#include "internal/clean/env.h"
#include "internal/clean/guard.h"
#include "internal/clean/platform.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// The macOS platform over the real system (home empty) or a fake home,
// where the adapter simulates whatever would change the machine.
errors::ErrorOr<Platform> macPlatform(const std::string& home);

// The clean's administrator removal and the places the page may open, for
// the environment and system p already holds.
void addMacParts(Platform& p);

// The guard of a macOS environment: the junk folders of the home and the
// temporary and program folders, never the user's own data.
Guard macGuard(const Env& env);

}  // namespace sorvo::clean
