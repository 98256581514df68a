#include "internal/clean/guard.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "internal/clean/fs/walk.h"  // errReplaced
#include "internal/clean/fs/paths.h"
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

}  // namespace

Guard::Guard(std::vector<root> roots, std::vector<std::string> protectedPaths, std::vector<std::string> files,
             Names names)
    : names(names) {
  // Resolved as far as they are there: a protected folder made later is
  // then still met where judged paths, their links resolved, will name it.
  for (const std::string& p : protectedPaths)
    if (!p.empty()) this->protectedPaths.push_back(comparable(resolvedAhead(p)));
  for (const root& r : roots) addRoot(r);
  for (const std::string& f : files)
    if (!f.empty()) this->files.push_back(cleanPath(f));
}

void Guard::addRoot(const root& r) {
  if (r.path.empty()) return;
  placed resolved{{resolvedPath(r.path), r.apple, r.fixed}, cleanPath(r.path)};
  if (resolved.apple && !resolved.fixed && holdsProtected(resolved.path)) return;
  roots.push_back(std::move(resolved));
}

Guard Guard::withRoots(std::vector<root> roots) const {
  Guard g;
  g.names = names;
  g.protectedPaths = protectedPaths;
  for (const root& r : roots) g.addRoot(r);
  return g;
}

std::string Guard::comparable(std::string_view path) const {
  return names == Names::Folded ? lowerCase(path) : std::string(path);
}

errors::ErrorOr<std::string> Guard::judged(const std::string& path) const {
  if (!isCanonicalAbsolute(path)) return errors::Fail(errNotAllowed);
  for (std::string_view part : split(path, '/'))
    if (part == "..") return errors::Fail(errNotAllowed);
  if (isNPKI(path)) return errors::Fail(errProtected);
  // The parent is resolved but the last component is not, so a symbolic link
  // is judged by where it lies, not by where it points.
  SORVO_TRY_ASSIGN(const std::string parent, realPath(dirName(path)));
  std::string f = joinPath({parent, baseName(path)});
  if (errors::Error err = judge(f)) return errors::Fail(err);
  if (errors::Error err = ownerCheck(AT_FDCWD, f)) return errors::Fail(err);
  return f;
}

errors::Error Guard::ownerCheck(int dirFd, const std::string& name) const {
  if (!owner) return {};
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid == *owner) return {};
  return errors::Wrap(errNotAllowed, "owned by user " + std::to_string(st.st_uid) + ": " + name);
}

errors::Error Guard::judge(const std::string& f) const {
  if (isNPKI(f)) return errProtected;
  if (isProtected(f)) return errProtected;
  const std::string folded = comparable(f);
  for (const std::string& p : protectedPaths)
    if (isInside(p, folded)) return errProtected;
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

bool Guard::holdsProtected(const std::string& dir) const {
  const std::string folder = comparable(dir);
  return std::any_of(protectedPaths.begin(), protectedPaths.end(),
                     [&](const std::string& p) { return p == folder || isInside(p, folder); });
}

bool Guard::isProtected(const std::string& f) const {
  const std::string folded = comparable(f);
  for (const std::string& p : protectedPaths)
    if (folded == p || isInside(folded, p)) return true;
  return false;
}

errors::Error Guard::Check(const std::string& path) const { return errors::errorOf(judged(path)); }

errors::ErrorOr<std::string> Guard::judgedContents(const std::string& path) const {
  if (auto root = emptiedRoot(path)) return *root;
  return judged(path);
}

std::optional<std::string> Guard::emptiedRoot(const std::string& path) const {
  if (isCanonicalAbsolute(path)) {
    if (auto real = realPath(path)) {
      for (const root& r : roots)
        if (r.apple && *real == r.path && !(r.fixed && holdsProtected(r.path))) return *real;
    }
  }
  return std::nullopt;
}

errors::Error Guard::CheckContents(const std::string& path) const {
  return errors::errorOf(judgedContents(path));
}

errors::ErrorOr<HeldPath> Guard::Hold(const std::string& path) const {
  SORVO_TRY_ASSIGN(const std::string f, judged(path));
  return heldOwned(f);
}

errors::ErrorOr<HeldPath> Guard::HoldContents(const std::string& path) const {
  // A shared root (the temporary folder) is someone else's own: only its
  // entries are judged, each by CheckEntry.
  if (auto root = emptiedRoot(path)) return HeldPath::open(*root);
  SORVO_TRY_ASSIGN(const std::string f, judged(path));
  return heldOwned(f);
}

errors::ErrorOr<HeldPath> Guard::heldOwned(const std::string& judgedPath) const {
  SORVO_TRY_ASSIGN(HeldPath held, HeldPath::open(judgedPath));
  // Asked again of the held folder: the owner the path showed may have
  // been swapped since.
  if (errors::Error err = ownerCheck(held.dirFd(), held.name())) return errors::Fail(err);
  if (errors::Error err = mountCheck(held.dir(), held.name())) return errors::Fail(err);
  return held;
}

errors::Error Guard::CheckEntry(const HeldDir& dir, const std::string& name) const {
  // The folder's text is the one judged when it was held; its entries are
  // judged by that text, never by resolving the folder's path again.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return errNotAllowed;
  SORVO_TRY(judge(joinPath({dir.path(), name})));
  SORVO_TRY(ownerCheck(dir.fd(), name));
  return mountCheck(dir, name);
}

errors::Error Guard::mountCheck(const HeldDir& dir, const std::string& name) const {
  // What is mounted inside a root (a remote share in the temporary folder,
  // a folder bound into a cache) is not the root's to clean: the text of
  // its path says nothing of where its files live.
  if (!isMountPoint(dir, name)) return {};
  return errors::Wrap(errNotAllowed, "another file system: " + joinPath({dir.path(), name}));
}

errors::Error Guard::Spare(const std::string& path) const {
  return isNPKI(baseName(path)) || isProtected(path) ? errProtected : errors::Error();
}

void Guard::dropRootsHolding(const std::string& dir) {
  const std::string folder = comparable(dir);
  std::erase_if(roots, [&](const root& r) {
    const std::string p = comparable(r.path);
    return folder == p || isInside(folder, p);
  });
}

void Guard::dropRootsLinkedWithin(const std::string& home) {
  const std::string given = cleanPath(home), real = resolvedPath(home);
  std::erase_if(roots, [&](const placed& r) {
    if (r.path != real && !isInside(r.path, real)) return false;
    // Where the root lies when no link inside the home is followed; a home
    // reached through a link of its own (/tmp on macOS) moves it as a whole.
    std::string own;
    if (r.given == given)
      own = real;
    else if (isInside(r.given, given))
      own = joinPath({real, std::string_view(r.given).substr(given.size() + 1)});
    if (own == r.path) return false;
    linkedAway.push_back(r.given);
    return true;
  });
}

bool Guard::LinkedAway(std::string_view path) const {
  if (linkedAway.empty()) return false;  // the usual case, asked of every target a scan found
  const std::string p = cleanPath(path);
  return std::any_of(linkedAway.begin(), linkedAway.end(),
                     [&](const std::string& dir) { return p == dir || isInside(p, dir); });
}

Guard sparingHome(Guard guard, const Env& env) {
  if (env.Home.empty()) return guard;
  guard.dropRootsLinkedWithin(env.Home);
  guard.dropRootsHolding(resolvedPath(env.Home));
  return guard;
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
