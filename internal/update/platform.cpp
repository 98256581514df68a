// What differs between systems: where the program's data lives, how the
// running executable is found, and whether the bundle can be replaced.

#include <unistd.h>

#include <filesystem>

#include "internal/update/log.h"
#include "internal/update/updater.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace sorvo::update {

namespace {

std::string executable() {
#if defined(__APPLE__)
  char buf[4096];
  uint32_t size = sizeof buf;
  return _NSGetExecutablePath(buf, &size) == 0 ? std::string(buf) : std::string();
#else
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
}

// The user's configuration folder, or "" when it is unknown.
std::string configDir(const Getenv& env) {
  const std::string home = env("HOME");
#if defined(__APPLE__)
  return home.empty() ? std::string() : home + "/Library/Application Support";
#else
  if (std::string xdg = env("XDG_CONFIG_HOME"); xdg.starts_with("/")) return xdg;
  return home.empty() ? std::string() : home + "/.config";
#endif
}

#if defined(__APPLE__)
constexpr bool kSelfReplace = true;
#else
constexpr bool kSelfReplace = false;
#endif

}  // namespace

std::string dataDir(const Getenv& env) {
  if (std::string dir = configDir(env); !dir.empty()) return dir + "/Sorvo";
  std::string tmp = env("TMPDIR");
  return (tmp.empty() ? std::string("/tmp") : tmp) + "/Sorvo";
}

Host defaultHost() {
  Host h;
  h.run = proc::RealRunner();
  h.startDetached = proc::Start;
  h.executable = executable();
  std::error_code ec;
  h.startDir = std::filesystem::current_path(ec).string();
  const std::string tmp = processEnv("TMPDIR");
  h.tempDir = tmp.empty() ? "/tmp" : tmp;
  h.selfReplace = kSelfReplace;
  h.log = logToStderr;
  return h;
}

}  // namespace sorvo::update
