#include "internal/clean/env.h"

#include "internal/clean/fs/paths.h"

namespace sorvo::clean {

std::string_view osName(OS os) {
  switch (os) {
    case OS::Windows:
      return "windows";
    case OS::Linux:
      return "linux";
    case OS::Darwin:
      break;
  }
  return "darwin";
}

std::string WinPaths::StartupFolder() const { return joinPath({StartMenu, "Startup"}); }

std::string WinPaths::CommonStartupFolder() const { return joinPath({CommonStartMenu, "StartUp"}); }

std::string Env::sysPath(std::string_view p) const { return joinPath({SysRoot, p}); }

errors::ErrorOr<std::string> requiredHome(const std::string& home, const std::string& missing) {
  if (home.empty()) return errors::Fail(errors::New(missing));
  return absPath(home);
}

}  // namespace sorvo::clean
