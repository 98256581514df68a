#pragma once
// Windows as the engine sees it: a fake home folder stands for the system.

#include <string>

#include "internal/clean/env.h"
#include "internal/clean/guard.h"
#include "internal/clean/platform.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// The Windows platform over a fake home folder (home required).
errors::ErrorOr<Platform> winPlatform(const std::string& home);

// The places the page may open, for the environment p already holds.
void addWinParts(Platform& p);

// The guard of a Windows environment.
Guard winGuard(const Env& env);

}  // namespace sorvo::clean
