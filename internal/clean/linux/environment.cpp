#include "internal/clean/linux/environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "internal/clean/fs/paths.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// A fake root stands for the whole machine inside one folder: everything the
// layout names must then stay inside that folder.
bool isFakeRoot(const std::string& root) { return !root.empty() && root != "/"; }

// The XDG folder named by variable, when it is set to an absolute path
// inside the home; else the default below home. A folder elsewhere may be
// shared with other users or hold the system's own files, and whatever the
// layout names may end up cleaned.
std::string xdgDir(const VarLookup& lookup, std::string_view variable, const std::string& home,
                   std::string_view fallback) {
  std::string value = lookup ? lookup(variable) : std::string();
  if (!value.empty() && value.front() == '/' && liesInside(value, home)) return cleanPath(value);
  return joinPath({home, fallback});
}

// The user's desktop folder. A folder outside the home, named or reached
// through a link, is never taken; when even the default leads out there is
// no desktop folder at all.
std::string desktopDir(const std::string& config, const std::string& home) {
  if (std::string named = userDir(joinPath({config, "user-dirs.dirs"}), "XDG_DESKTOP_DIR", home);
      !named.empty() && liesInside(named, home))
    return named;
  std::string fallback = joinPath({home, "Desktop"});
  return liesInside(fallback, home) ? fallback : std::string();
}

void addOnce(std::vector<std::string>& list, std::string dir) {
  if (dir.empty()) return;
  for (const std::string& have : list)
    if (have == dir) return;
  list.push_back(std::move(dir));
}

// The absolute folders of a ':'-separated list variable, cleaned, without
// repeats; only on the real root, so a fake root never reads the real
// machine's folders.
std::vector<std::string> listVariable(const std::string& root, const VarLookup& lookup, std::string_view variable) {
  std::vector<std::string> dirs;
  const std::string value = root == "/" && lookup ? lookup(variable) : std::string();
  for (std::string_view dir : split(value, ':'))
    if (!dir.empty() && dir.front() == '/') addOnce(dirs, cleanPath(dir));
  return dirs;
}

std::vector<std::string> searchPath(const std::string& home, const std::string& root, const VarLookup& lookup) {
  std::vector<std::string> path = listVariable(root, lookup, "PATH");
  for (std::string_view rel : {"usr/local/sbin", "usr/local/bin", "usr/sbin", "usr/bin", "sbin", "bin", "usr/games",
                               "usr/local/games", "snap/bin", "var/lib/flatpak/exports/bin",
                               "run/current-system/sw/bin", "usr/libexec"})
    addOnce(path, joinPath({root, rel}));
  for (std::string_view rel :
       {".local/bin", "bin", ".local/share/flatpak/exports/bin", ".nix-profile/bin", ".cargo/bin", "go/bin"})
    addOnce(path, joinPath({home, rel}));
  return path;
}

// The system's autostart folders, most important first: those of
// XDG_CONFIG_DIRS on the real root, else root/etc/xdg's.
std::vector<std::string> sysAutostart(const std::string& root, const VarLookup& lookup) {
  std::vector<std::string> dirs;
  for (const std::string& dir : listVariable(root, lookup, "XDG_CONFIG_DIRS"))
    dirs.push_back(joinPath({dir, "autostart"}));
  if (dirs.empty()) dirs.push_back(joinPath({root, "etc/xdg/autostart"}));
  return dirs;
}

}  // namespace

LinuxPaths linuxPaths(const std::string& home, const std::string& root, const VarLookup& lookup) {
  LinuxPaths p;
  p.Config = xdgDir(lookup, "XDG_CONFIG_HOME", home, ".config");
  p.Data = xdgDir(lookup, "XDG_DATA_HOME", home, ".local/share");
  p.Cache = xdgDir(lookup, "XDG_CACHE_HOME", home, ".cache");
  p.State = xdgDir(lookup, "XDG_STATE_HOME", home, ".local/state");
  p.Trash = joinPath({p.Data, "Trash"});
  p.Autostart = joinPath({p.Config, "autostart"});
  p.SysAutostart = sysAutostart(root, lookup);
  p.AppDirs = {joinPath({p.Data, "applications"}),
               joinPath({root, "usr/share/applications"}),
               joinPath({root, "usr/local/share/applications"}),
               joinPath({root, "var/lib/flatpak/exports/share/applications"}),
               joinPath({p.Data, "flatpak/exports/share/applications"}),
               joinPath({root, "var/lib/snapd/desktop/applications"})};
  // The system's own data folders (NixOS's profiles, a desktop's share
  // folder) hold applications too: an application not seen would have its
  // settings taken for a removed program's.
  for (const std::string& dir : listVariable(root, lookup, "XDG_DATA_DIRS"))
    addOnce(p.AppDirs, joinPath({dir, "applications"}));
  p.Path = searchPath(home, root, lookup);
  p.Desktop = desktopDir(p.Config, home);
  const std::string desktops = lookup ? lookup("XDG_CURRENT_DESKTOP") : std::string();
  for (std::string_view name : split(desktops, ':'))
    if (!name.empty()) p.Desktops.emplace_back(name);
  return p;
}

std::string userDir(const std::string& file, std::string_view key, const std::string& home) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // The file is a few lines; a huge one is not a user-dirs file.
  constexpr std::streamsize kLimit = 1 << 20;
  std::string text(static_cast<size_t>(kLimit), '\0');
  in.read(text.data(), kLimit);
  text.resize(static_cast<size_t>(in.gcount()));
  const std::string prefix = std::string(key) + "=";
  const std::string cleanHome = cleanPath(home);
  for (std::string_view raw : split(text, '\n')) {
    std::string_view line = trimSpace(raw);
    if (!line.starts_with(prefix)) continue;
    std::string value(line.substr(prefix.size()));
    while (!value.empty() && value.front() == '"') value.erase(0, 1);
    while (!value.empty() && value.back() == '"') value.pop_back();
    if (auto at = value.find("$HOME"); at != std::string::npos) value.replace(at, 5, home);
    if (value.empty() || value.front() != '/') continue;
    std::string dir = cleanPath(value);
    if (dir != cleanHome) return dir;
  }
  return {};
}

Env LinuxEnv(const std::string& folder) {
  return Env{.OS = OS::Linux,
             .Lin = linuxPaths(folder, folder, {}),
             .Home = folder,
             .Temp = joinPath({folder, "tmp"}),
             .SysRoot = folder,
             .Now = [] { return std::chrono::system_clock::now(); }};
}

errors::ErrorOr<Env> RealLinuxEnv(const VarLookup& lookup) {
  const uid_t uid = ::geteuid();
  std::string home = uid == 0 ? std::string() : lookup("HOME");
  if (home.empty())
    if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_dir) home = pw->pw_dir;
  auto missing = [&](const std::string& why) {
    return errors::Fail(errors::WrapBoth(errors::New(i18n::T("홈 폴더를 찾을 수 없습니다")), errors::New(why)));
  };
  if (home.empty() || home.front() != '/') return missing("no absolute home folder: \"" + home + "\"");
  home = cleanPath(home);
  // The home itself is never a place to clean in, so one that is "/" or
  // someone else's (HOME kept by sudo, say) would open theirs.
  struct stat st {};
  if (resolvedPath(home) == "/" || ::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
    return missing(home + " is not a folder of user " + std::to_string(uid));
  std::string temp = lookup("TMPDIR");
  temp = !temp.empty() && temp.front() == '/' ? cleanPath(temp) : "/tmp";
  return Env{.OS = OS::Linux,
             .Lin = linuxPaths(home, "/", lookup),
             .Home = home,
             .Temp = temp,
             .SysRoot = "/",
             .Now = [] { return std::chrono::system_clock::now(); }};
}

LargeFolders linLargeFolders(const Env& env) {
  const std::string dirs = joinPath({env.Lin.Config, "user-dirs.dirs"});
  auto home = [&](std::string_view rel) { return joinPath({env.Home, rel}); };
  LargeFolders f;
  f.downloads = userDir(dirs, "XDG_DOWNLOAD_DIR", env.Home);
  if (f.downloads.empty()) f.downloads = home("Downloads");
  f.candidates = {f.downloads, env.Lin.Desktop};
  for (std::string_view key : {"XDG_DOCUMENTS_DIR", "XDG_VIDEOS_DIR", "XDG_MUSIC_DIR", "XDG_PICTURES_DIR"})
    if (std::string dir = userDir(dirs, key, env.Home); !dir.empty()) f.candidates.push_back(std::move(dir));
  for (std::string_view rel : {"Documents", "Movies", "Videos", "Music", "Pictures"})
    f.candidates.push_back(home(rel));
  if (isFakeRoot(env.SysRoot))
    std::erase_if(f.candidates, [&](const std::string& dir) { return !liesInside(dir, env.Home); });
  return f;
}

Guard newLinuxGuard(const Env& env) {
  const LinuxPaths& l = env.Lin;
  auto home = [&](std::string_view rel) { return joinPath({env.Home, rel}); };
  const std::vector<std::string> shared{env.Temp, env.sysPath("var/tmp"), env.sysPath("var/crash")};
  std::vector<Guard::root> roots{
      {l.Cache, true},  {l.Trash, true},  {shared[0], true}, {shared[1], true}, {shared[2], true},
      {l.State, false}, {l.Config, false}, {l.Data, false},  {l.Desktop, false},
  };
  for (std::string_view rel : {".npm", ".cargo/registry", ".gradle/caches", ".yarn", "snap", ".var/app", ".local/bin",
                               "bin"})
    roots.push_back({home(rel), true});
  // A link inside the home (its .cache or .local pointing elsewhere) must
  // not turn a folder outside it into a place that may be cleaned. Only the
  // temporary and crash folders of the real system lie elsewhere: they are
  // shared, and a fake root has its own inside it. Root keeps to its own
  // home: what it owns in the shared folders belongs to the system's
  // services.
  const bool fake = isFakeRoot(env.SysRoot);
  const bool sharesFolders = !fake && ::geteuid() != 0;
  std::erase_if(roots, [&](const Guard::root& r) {
    const bool isShared = std::find(shared.begin(), shared.end(), r.path) != shared.end();
    return !liesInside(r.path, env.Home) && !(sharesFolders && isShared);
  });
  std::vector<std::string> protectedPaths{
      joinPath({l.Data, "keyrings"}), home(".gnupg"),
      home(".ssh"),                   joinPath({l.Data, "flatpak"}),
      joinPath({l.Data, "containers"}), joinPath({l.Config, "sorvo"}),
      joinPath({l.Data, "sorvo"}),    home(".pki"),
      joinPath({l.Config, "dconf"}),
  };
  std::vector<std::string> files;
  if (!env.Home.empty()) files.push_back(joinPath({resolvedPath(env.Home), ".xsession-errors.old"}));
  Guard guard(std::move(roots), std::move(protectedPaths), std::move(files));
  // On the real system other users' files lie in the shared folders, and a
  // file in the home that is not the user's own (left by a program run as
  // root, say) is not theirs to clean either.
  if (!fake) guard.onlyOwnedBy(::geteuid());
  return guard;
}

}  // namespace sorvo::clean
