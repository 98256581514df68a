#include "internal/clean/linux/adapter.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "internal/clean/linux/desktop.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/text.h"

namespace sorvo::clean {

namespace {

// Program and data folders below the root whose entry names tell which
// programs are installed.
constexpr std::string_view kSharedDirs[] = {"usr/share", "usr/local/share", "usr/lib", "usr/lib64",
                                            "usr/libexec", "usr/local/lib", "usr/lib/x86_64-linux-gnu",
                                            "usr/lib/aarch64-linux-gnu", "opt", "etc", "snap"};

template <class Add>
void eachName(const std::string& dir, Add add) {
  if (auto names = listNames(dir))
    for (const std::string& name : *names) add(name);
}

void addDesktopEntries(clean::Installed& idx, const Env& env) {
  for (const std::string& dir : env.Lin.AppDirs) {
    for (const std::string& file : desktopFiles(dir)) {
      desktopEntry entry = readDesktop(file);
      if (entry.brokenIn(env)) continue;
      std::string base = baseName(file);
      base.resize(base.size() - std::string_view(".desktop").size());
      if (std::count(base.begin(), base.end(), '.') < 2)
        idx.AddName(base);
      else
        idx.AddID(base);
      for (const char* key : {"Name", "StartupWMClass", "Icon"})
        if (std::string v = entry.get(key); !v.empty() && v.find('/') == std::string::npos) idx.AddName(v);
      if (std::string prog = execProgram(entry.get("Exec")); !prog.empty()) idx.AddName(baseName(prog));
    }
  }
}

// The first line of a small text file, white space trimmed; "" when unreadable.
std::string readSmall(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char buf[256];
  in.read(buf, sizeof buf);
  return std::string(trimSpace(std::string_view(buf, static_cast<size_t>(in.gcount()))));
}

}  // namespace

// The trash's links are resolved now, once: a link swapped in on its way
// later fails a move instead of redirecting it.
linuxSys::linuxSys(Env env) : env(std::move(env)), trash(resolvedAhead(this->env.Lin.Trash)) {}

bool linuxSys::FullDiskAccess() { return true; }

clean::Installed linuxSys::Installed() { return linuxInstalled(env); }

clean::Running linuxSys::Running() { return NewRunning({}, runningNames(env.sysPath("proc"))); }

errors::Error linuxSys::Trash(const HeldPath& path) {
  const TimePoint now = env.Now ? env.Now() : std::chrono::system_clock::now();
  // A fake root keeps everything inside it, its trash included.
  if (env.SysRoot != "/") return xdgTrash(trash, path, now);
  return mountTrash(trash, path, ::geteuid(), now);
}

clean::Installed linuxInstalled(const Env& env) {
  clean::Installed idx = NewInstalled({}, {"Sorvo"});
  addDesktopEntries(idx, env);
  for (const std::string& dir : env.Lin.Path) eachName(dir, [&](const std::string& n) { idx.AddName(n); });
  for (std::string_view rel : kSharedDirs)
    eachName(env.sysPath(rel), [&](const std::string& n) { idx.AddName(n); });
  for (const std::string& dir : {env.sysPath("var/lib/flatpak/app"), joinPath({env.Lin.Data, "flatpak/app"})})
    eachName(dir, [&](const std::string& n) { idx.AddID(n); });
  return idx;
}

std::vector<std::string> runningNames(const std::string& procDir) {
  std::vector<std::string> names;
  auto entries = listNames(procDir);
  if (!entries) return names;
  for (const std::string& pid : *entries) {
    if (pid.empty() || pid.front() < '0' || pid.front() > '9') continue;
    const std::string dir = procDir + "/" + pid;
    if (std::string comm = readSmall(dir + "/comm"); !comm.empty()) names.push_back(std::move(comm));
    char buf[4096];
    ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf);
    if (n <= 0) continue;
    std::string_view target(buf, static_cast<size_t>(n));
    if (target.ends_with(" (deleted)")) target.remove_suffix(std::string_view(" (deleted)").size());
    if (std::string base = baseName(target); !base.empty() && base != "/" && base != ".")
      names.push_back(std::move(base));
  }
  return names;
}

}  // namespace sorvo::clean
