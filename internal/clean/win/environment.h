#pragma once
// The fake Windows environment: a system drive copied into one folder, with
// one user account named "tester", and the guard's lists for it.

#include <string>

#include "internal/clean/env.h"
#include "internal/clean/guard.h"

namespace sorvo::clean {

// The environment for the fake root folder root (absolute). Reads no
// environment variable and creates nothing on disk.
Env WinEnv(const std::string& root);

// The guard's lists for a Windows environment (winGuard spares the home).
// Under a fake root, no root that leads out of it (through a link) is taken.
Guard newWinGuard(const Env& env);

}  // namespace sorvo::clean
