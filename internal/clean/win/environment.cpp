#include "internal/clean/win/environment.h"

#include "internal/clean/fs/paths.h"

namespace sorvo::clean {

Env WinEnv(const std::string& root) {
  const std::string home = joinPath({root, "Users/tester"});
  WinPaths w{
      .AppData = joinPath({home, "AppData/Roaming"}),
      .LocalAppData = joinPath({home, "AppData/Local"}),
      .LocalLow = joinPath({home, "AppData/LocalLow"}),
      .ProgramData = joinPath({root, "ProgramData"}),
      .ProgramFiles = joinPath({root, "Program Files"}),
      .ProgramFilesX86 = joinPath({root, "Program Files (x86)"}),
      .Windir = joinPath({root, "Windows"}),
      .Downloads = joinPath({home, "Downloads"}),
      .Desktop = joinPath({home, "Desktop"}),
      .PublicDesktop = joinPath({root, "Users/Public/Desktop"}),
  };
  w.StartMenu = joinPath({w.AppData, "Microsoft/Windows/Start Menu/Programs"});
  w.CommonStartMenu = joinPath({w.ProgramData, "Microsoft/Windows/Start Menu/Programs"});
  Env env{.OS = OS::Windows,
          .Win = w,
          .Home = home,
          .Temp = joinPath({w.LocalAppData, "Temp"}),
          .Apps = {w.ProgramFiles},
          .SysRoot = root,
          .Now = [] { return std::chrono::system_clock::now(); }};
  return env;
}

Guard newWinGuard(const Env& env) {
  const WinPaths& w = env.Win;
  std::vector<Guard::root> roots;
  for (const std::string& dir : {w.LocalAppData, w.AppData, w.LocalLow, env.Temp, w.ProgramData, w.Downloads, w.Desktop,
                                 w.PublicDesktop, w.StartMenu, w.CommonStartMenu, w.ProgramFiles, w.ProgramFilesX86,
                                 w.Windir.empty() ? std::string() : joinPath({w.Windir, "Temp"})})
    roots.push_back({.path = dir, .apple = true, .fixed = true});
  // The whole system lives inside the fake root: a folder of it that a link
  // turns into a place outside must not become a place that may be cleaned.
  if (!env.SysRoot.empty() && env.SysRoot != "/")
    std::erase_if(roots, [&](const Guard::root& r) { return !r.path.empty() && !liesInside(r.path, env.SysRoot); });
  auto in = [](const std::string& base, std::string_view rel) {
    return base.empty() ? std::string() : joinPath({base, rel});
  };
  std::vector<std::string> protectedPaths{
      in(w.AppData, "Microsoft/Credentials"),
      in(w.AppData, "Microsoft/Protect"),
      in(w.AppData, "Microsoft/Crypto"),
      in(w.AppData, "Microsoft/SystemCertificates"),
      in(w.LocalAppData, "Microsoft/Credentials"),
      in(w.LocalAppData, "Microsoft/Vault"),
      in(w.LocalAppData, "Packages"),
      in(w.LocalAppData, "Microsoft/WindowsApps"),
      in(w.ProgramFiles, "WindowsApps"),
      in(w.ProgramData, "Microsoft/Crypto"),
      in(w.LocalAppData, "Sorvo"),
  };
  return Guard(std::move(roots), std::move(protectedPaths));
}

}  // namespace sorvo::clean
