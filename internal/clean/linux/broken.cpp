// The "broken" rule: autostart entries, application-menu entries and desktop
// shortcuts whose program is gone, and dangling links in the user's program
// folders. Only the user's own folders are searched, so nothing here needs
// administrator rights, and a user's file that keeps a system entry off or
// hidden is left alone.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>

#include "internal/clean/linux/desktop.h"
#include "internal/clean/linux/rules.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// The base names of the desktop files in folders.
std::set<std::string> baseNames(const std::vector<std::string>& folders) {
  std::set<std::string> names;
  for (const std::string& dir : folders)
    for (const std::string& file : desktopFiles(dir)) names.insert(baseName(file));
  return names;
}

// A user's file named like a system entry overrides that entry for this
// user. In autostart that is most often the switch that keeps it from
// starting, and in the menu one that hides it (Hidden, NoDisplay): trashing
// such a file would bring the system entry back.
using keepFile = std::function<bool(const std::string& file, const desktopEntry& entry)>;

bool hidesFromMenu(const desktopEntry& entry) {
  return lowerCase(entry.get("Hidden")) == "true" || lowerCase(entry.get("NoDisplay")) == "true";
}

void addBrokenFiles(Ctx& ctx, std::vector<Item>& items, const std::string& folder, const char* label,
                    bool applicationsOnly, const keepFile& keep = {}) {
  for (const std::string& file : desktopFiles(folder)) {
    desktopEntry entry = readDesktop(file);
    if (!entry.hasEntry || (applicationsOnly && !entry.isApplication()) || !entry.brokenIn(ctx.Env) ||
        (keep && keep(file, entry)))
      continue;
    const int64_t size = measure(file).Bytes;
    items.push_back(Item{.Name = i18n::T("{0}: {1}", i18n::T(label), entry.displayName(file)),
                         .Detail = i18n::T("대상 없음: {0}", ctx.tilde(entry.missingProg)),
                         .Size = size,
                         .Files = 1,
                         .Checked = true,
                         .Paths = {Target{.Path = file,
                                          .Size = size,
                                          .Mode = ModeWhole,
                                          .check = desktopStillBroken(file, ctx.Env)}}});
  }
}

std::string linkText(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool dangling(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::vector<Item> scanLinBroken(Ctx& ctx) {
  std::vector<Item> items;
  const LinuxPaths& l = ctx.Env.Lin;
  const std::string menu = joinPath({l.Data, "applications"});
  std::vector<std::string> systemMenus = l.AppDirs;
  std::erase(systemMenus, menu);
  const std::set<std::string> systemStarts = baseNames(l.SysAutostart), systemApps = baseNames(systemMenus);
  addBrokenFiles(ctx, items, l.Autostart, i18n::Key("자동 실행 항목"), false,
                 [&](const std::string& file, const desktopEntry&) { return systemStarts.contains(baseName(file)); });
  addBrokenFiles(ctx, items, menu, i18n::Key("앱 메뉴 바로 가기"), true,
                 [&](const std::string& file, const desktopEntry& entry) {
                   return hidesFromMenu(entry) && systemApps.contains(baseName(file));
                 });
  addBrokenFiles(ctx, items, l.Desktop, i18n::Key("바탕 화면 바로 가기"), true);

  for (std::string_view rel : {".local/bin", "bin"}) {
    const std::string dir = joinPath({ctx.Env.Home, rel});
    for (const DirEntry& e : ctx.list(dir)) {
      const std::string path = joinPath({dir, e.Name});
      if (!e.isLink() || !dangling(path)) continue;
      const std::string target = linkText(path);
      items.push_back(Item{.Name = i18n::T("끊어진 링크: {0}", e.Name),
                           .Detail = i18n::T("대상 없음: {0}", target.empty() ? target : ctx.tilde(target)),
                           .Checked = true,
                           .Paths = {Target{.Path = path, .Mode = ModeWhole, .BrokenLink = true}}});
    }
  }
  return items;
}

}  // namespace sorvo::clean
