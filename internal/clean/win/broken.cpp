// The "broken" rule: shortcuts whose target is gone, in the startup folders,
// the Start menus and the desktops of the user and of all users.

#include <set>

#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/win/lnk.h"
#include "internal/clean/win/scans.h"
#include "internal/clean/win/uninstall.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

struct shortcutPlace {
  std::string path;
  const char* label;
  bool recurse;
  bool needsAdmin;  // a place of all users
};

// Whether the shortcut at path points to a program that is gone. A shortcut
// that cannot be read has no target, which is never gone.
bool targetGone(const Env& env, const std::string& path, std::string* target = nullptr) {
  std::string read = readLnkTarget(path);
  const bool isGone = !read.empty() && gone(env, expandWinEnv(env, read));
  if (target) *target = std::move(read);
  return isGone;
}

}  // namespace

std::vector<Item> scanWinBroken(Ctx& ctx) {
  const bool admin = ctx.Win && ctx.Win->IsAdmin();
  const WinPaths& w = ctx.Env.Win;
  const char* const startup = i18n::Key("시작프로그램");
  const char* const startMenu = i18n::Key("시작 메뉴");
  const char* const desktop = i18n::Key("바탕 화면");
  const shortcutPlace places[] = {
      {w.StartupFolder(), startup, false, false}, {w.CommonStartupFolder(), startup, false, true},
      {w.StartMenu, startMenu, true, false},      {w.CommonStartMenu, startMenu, true, true},
      {w.Desktop, desktop, false, false},         {w.PublicDesktop, desktop, false, true},
  };
  std::vector<Item> items;
  std::set<std::string> seen;
  for (const shortcutPlace& place : places) {
    if (place.path.empty()) continue;
    walkLnk(place.path, place.recurse, [&](const std::string& path) {
      if (!seen.insert(path).second) return;
      std::string target;
      if (!targetGone(ctx.Env, path, &target)) return;
      std::string name = baseName(path);
      name.resize(name.rfind('.'));  // walkLnk hands over only names ending in ".lnk"
      const int64_t size = fileSize(path);
      Item item{.Name = i18n::T("끊어진 바로 가기: {0}", name),
                .Detail = i18n::T("{0} · 대상 없음: {1}", i18n::T(place.label), target),
                .Size = size,
                .Files = 1,
                .Checked = true,
                .Paths = {Target{.Path = path, .Size = size, .check = [env = ctx.Env, path] {
                                   return targetGone(env, path) ? errors::Error() : errChanged;
                                 }}}};
      if (place.needsAdmin && !admin) {
        item.Locked = true;
        item.Note = i18n::T(kRestartAsAdmin);
      }
      items.push_back(std::move(item));
    });
  }
  return items;
}

}  // namespace sorvo::clean
