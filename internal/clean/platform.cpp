#include "internal/clean/platform.h"

#include "internal/clean/engine.h"
#include "internal/clean/linux/environment.h"
#include "internal/clean/linux/linux_platform.h"
#include "internal/clean/mac/mac_platform.h"
#include "internal/clean/win/win_platform.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// Gives the platform what every system needs alike, then the parts of its
// own system.
Platform completed(Platform p) {
  if (!p.Env.Now) p.Env.Now = [] { return std::chrono::system_clock::now(); };
  p.Win = std::dynamic_pointer_cast<WinSystem>(p.Sys);
  p.Guard = NewGuard(p.Env);
  switch (p.Env.OS) {
    case OS::Windows:
      addWinParts(p);
      break;
    case OS::Linux:
      addLinuxParts(p);
      break;
    case OS::Darwin:
      addMacParts(p);
      break;
  }
  return p;
}

errors::ErrorOr<Platform> basePlatform(const std::string& home, OS os) {
  // One system's rules on another's real files would find the wrong
  // things and clean them; the simulated Windows has its own message.
  if (home.empty() && os != OS::Windows && os != hostOS()) {
    const char* name = os == OS::Linux ? "Linux" : "macOS";
    return errors::Fail(errors::New(
        i18n::T("{0} 규칙으로 실제 홈 폴더를 검사하는 것은 {0}에서만 됩니다(다른 운영체제는 -home 가짜 폴더로)", name)));
  }
  switch (os) {
    case OS::Windows:
      return winPlatform(home);
    case OS::Linux:
      return linuxPlatform(home);
    case OS::Darwin:
      break;
  }
  return macPlatform(home);
}

}  // namespace

OS parseOS(std::string_view text) {
  if (text == "windows") return OS::Windows;
  if (text == "linux") return OS::Linux;
  return OS::Darwin;
}

OS hostOS() {
#if defined(__APPLE__)
  return OS::Darwin;
#else
  return OS::Linux;
#endif
}

errors::ErrorOr<std::shared_ptr<Engine>> NewFor(const std::string& home, OS os) {
  SORVO_TRY_ASSIGN(Platform p, basePlatform(home, os));
  return std::make_shared<Engine>(completed(std::move(p)));
}

std::shared_ptr<Engine> NewWith(std::shared_ptr<System> sys, std::vector<Rule> rules, Env env) {
  return std::make_shared<Engine>(
      completed(Platform{.Env = std::move(env), .Sys = std::move(sys), .Rules = std::move(rules)}));
}

Guard NewGuard(const Env& env) {
  switch (env.OS) {
    case OS::Windows:
      return winGuard(env);
    case OS::Linux:
      return sparingHome(newLinuxGuard(env), env);
    case OS::Darwin:
      break;
  }
  return macGuard(env);
}

}  // namespace sorvo::clean
