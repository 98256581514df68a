#include "internal/clean/guard.h"

#include <cerrno>

#include "internal/clean/linux/environment.h"
#include "internal/clean/measure.h"  // errReplaced
#include "internal/clean/paths.h"
#include "internal/clean/system.h"
#include "internal/clean/text.h"
#include "internal/clean/win_system.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// A NUL byte ends the path the system sees: "/root/\0x" would reach the
// system as the root folder itself, so such a path is never canonical.
bool isCanonicalAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos && cleanPath(path) == path;
}

// Whether path lies strictly inside dir, by text ("/" holds every other
// absolute path).
bool inside(std::string_view path, const std::string& dir) {
  if (dir == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

Guard newMacGuard(const Env& env) {
  const std::string& h = env.Home;
  auto lib = [&](std::string_view rel) { return joinPath({h, "Library", rel}); };
  std::vector<Guard::root> roots{
      {lib("Caches"), true},
      {lib("Logs"), true},
      {lib("Developer"), true},
      {lib("Application Support"), false},
      {lib("Preferences"), false},
      {lib("Containers"), false},
      {lib("Group Containers"), false},
      {lib("Saved Application State"), false},
      {lib("HTTPStorages"), false},
      {lib("WebKit"), false},
      {lib("Cookies"), false},
      {lib("LaunchAgents"), false},
      {lib("Application Scripts"), false},
      {joinPath({h, ".Trash"}), true},
      {joinPath({h, ".npm"}), true},
      {joinPath({h, ".gradle/caches"}), true},
      {env.Temp, true},
  };
  for (const std::string& bin : env.Bins) roots.push_back({bin, true});
  std::vector<std::string> protectedPaths{
      lib("Application Support/MobileSync"),
      lib("Application Support/AddressBook"),
      lib("Application Support/CallHistoryDB"),
      lib("Application Support/CloudDocs"),
      lib("Application Support/FileProvider"),
      lib("Application Support/iCloud"),
      lib("Application Support/Knowledge"),
      lib("Keychains"),
      lib("Mobile Documents"),
      lib("CloudStorage"),
      lib("Mail"),
      lib("Messages"),
      lib("Photos"),
  };
  return Guard(std::move(roots), std::move(protectedPaths));
}

}  // namespace

Guard::Guard(std::vector<root> roots, std::vector<std::string> protectedPaths,
             std::vector<std::string> files) {
  for (root& r : roots)
    if (!r.path.empty()) this->roots.push_back({resolvedPath(r.path), r.apple});
  for (const std::string& p : protectedPaths)
    if (!p.empty()) this->protectedPaths.push_back(resolvedPath(p));
  for (const std::string& f : files)
    if (!f.empty()) this->files.push_back(cleanPath(f));
}

errors::Error Guard::Check(const std::string& path) const {
  if (!isCanonicalAbsolute(path)) return errNotAllowed;
  for (std::string_view part : split(path, '/'))
    if (part == "..") return errNotAllowed;
  if (isNPKI(path)) return errProtected;
  // The parent is resolved but the last component is not, so a symbolic link
  // is judged by where it lies, not by where it points.
  auto parent = realPath(dirName(path));
  if (!parent) return parent.error();
  const std::string f = joinPath({*parent, baseName(path)});
  for (const std::string& p : protectedPaths)
    if (f == p || inside(f, p) || inside(p, f)) return errProtected;
  for (const std::string& file : files)
    if (f == file) return {};
  // A plain prefix test: a root of "/" (a temporary folder set to it, say)
  // then allows nothing rather than everything.
  for (const root& r : roots) {
    if (!f.starts_with(r.path + "/")) continue;
    std::string first = lowerCase(split(std::string_view(f).substr(r.path.size() + 1), '/').front());
    if (first.empty()) return errNotAllowed;
    if (!r.apple && isAppleName(first)) return errProtected;
    return {};
  }
  return errNotAllowed;
}

errors::Error Guard::CheckContents(const std::string& path) const {
  if (isCanonicalAbsolute(path)) {
    if (auto real = realPath(path)) {
      for (const root& r : roots)
        if (r.apple && *real == r.path && !holdsProtected(r.path)) return {};
    }
  }
  return Check(path);
}

// A root that holds a protected path (a temporary folder pointed at the home
// or at "/", say) is never emptied as a whole.
bool Guard::holdsProtected(const std::string& dir) const {
  for (const std::string& p : protectedPaths)
    if (p == dir || inside(p, dir)) return true;
  return false;
}

Guard NewGuard(const Env& env) {
  if (env.OS == "linux") return newLinuxGuard(env);
  // FIXME: the Windows lists arrive with its rule set; until then it gets a
  // guard without roots, which refuses everything.
  if (env.OS == "windows") return Guard();
  return newMacGuard(env);
}

bool isAppleName(std::string_view name) {
  for (std::string_view prefix :
       {"com.apple.", "group.com.apple.", "systemgroup.", ".", "is.workflow", "group.is.workflow"})
    if (name.starts_with(prefix)) return true;
  for (std::string_view part : {".com.apple.", ".is.workflow.", "tvappservices"})
    if (name.find(part) != std::string_view::npos) return true;
  return name == "com.apple";
}

bool isNPKI(std::string_view path) {
  for (std::string_view part : split(path, '/'))
    if (lowerCase(part) == "npki") return true;
  return false;
}

std::string reason(const errors::Error& err) {
  using errors::Is;
  using errors::IsErrno;
  if (Is(err, errNotAllowed) || Is(err, errProtected)) return i18n::T("보호된 위치");
  if (Is(err, errChanged) || Is(err, errNotFolder) || Is(err, errReplaced)) return i18n::T("검사 후 변경됨");
  if (IsErrno(err, EPERM) || IsErrno(err, EACCES)) return i18n::T("권한 없음");
  if (IsErrno(err, EBUSY)) return i18n::T("사용 중");
  if (Is(err, errTrash)) return i18n::T("휴지통 이동 실패");
  if (Is(err, errNeedAdmin)) return i18n::T("관리자 권한 필요");
  if (Is(err, errBackup)) return i18n::T("백업 실패");
  return i18n::T("삭제 실패");
}

}  // namespace sorvo::clean
