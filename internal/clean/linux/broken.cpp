// The "broken" rule: autostart entries, application-menu entries and desktop
// shortcuts whose program is gone, and dangling links in the user's program
// folders. Only the user's own folders are searched, so nothing here needs
// administrator rights.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "internal/clean/linux/desktop.h"
#include "internal/clean/linux/rules.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// The base names of the system's autostart entries. A user's file of such a
// name overrides that entry for this user, most often to keep it from
// starting; trashing it would bring the system entry back at next login.
std::set<std::string> systemAutostartNames(const LinuxPaths& l) {
  std::set<std::string> names;
  for (const std::string& dir : l.SysAutostart)
    for (const std::string& file : desktopFiles(dir)) names.insert(baseName(file));
  return names;
}

void addBrokenFiles(Ctx& ctx, std::vector<Item>& items, const std::string& folder, const char* label,
                    bool applicationsOnly, const std::set<std::string>& overrides = {}) {
  for (const std::string& file : desktopFiles(folder)) {
    if (overrides.contains(baseName(file))) continue;
    desktopEntry entry = readDesktop(file);
    if (!entry.hasEntry || (applicationsOnly && !entry.isApplication()) || !entry.brokenIn(ctx.Env)) continue;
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
  addBrokenFiles(ctx, items, l.Autostart, i18n::Key("자동 실행 항목"), false, systemAutostartNames(l));
  addBrokenFiles(ctx, items, joinPath({l.Data, "applications"}), i18n::Key("앱 메뉴 바로 가기"), true);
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
