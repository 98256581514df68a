#include "internal/clean/env.h"

#include "internal/clean/fs/paths.h"

namespace sorvo::clean {

std::string WinPaths::StartupFolder() const { return joinPath({StartMenu, "Startup"}); }

std::string WinPaths::CommonStartupFolder() const { return joinPath({CommonStartMenu, "StartUp"}); }

std::string Env::sysPath(std::string_view p) const { return joinPath({SysRoot, p}); }

}  // namespace sorvo::clean
