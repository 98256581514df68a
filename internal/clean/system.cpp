#include "internal/clean/system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "internal/clean/fs/paths.h"

namespace sorvo::clean {

errors::Error System::Trash(const std::string& path) {
  auto held = HeldPath::resolve(path);
  if (!held) return errors::Wrap(errTrash, held.error().message());
  return Trash(*held);
}

errors::Error mkdirAll(const std::string& dir, mode_t mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? errors::Error() : errors::Sys(ENOTDIR, dir);
  std::string parent = dirName(dir);
  if (parent != dir) SORVO_TRY(mkdirAll(parent, mode));
  if (::mkdir(dir.c_str(), mode) == 0) return {};
  int err = errno;
  // Someone else may have created it meanwhile.
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return errors::Sys(err, "mkdir " + dir);
}

errors::ErrorOr<std::shared_ptr<const HeldDir>> holdFolder(const std::string& dir) {
  if (errors::Error err = mkdirAll(dir, 0700)) return errors::Fail(err);
  SORVO_TRY_ASSIGN(const HeldPath held, HeldPath::resolve(dir));
  SORVO_TRY_ASSIGN(const struct stat st, held.look());
  if (!S_ISDIR(st.st_mode)) return errors::Fail(errors::Wrap(errReplaced, held.path()));
  return held.openDir(st);
}

errors::ErrorOr<std::string> moveToFolder(const HeldPath& src, const std::string& dir) {
  auto into = holdFolder(dir);
  if (!into) return errors::Fail(errors::Wrap(errTrash, into.error().message()));
  const std::string base = src.name();
  const auto dot = base.rfind('.');
  const std::string stem = base.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  for (int n = 1; n <= 999; ++n) {
    const std::string name = n == 1 ? base : stem + " " + std::to_string(n) + ext;
    // Looked at first as well: where the file system cannot refuse to
    // replace, the rename alone would.
    struct stat st {};
    if (::fstatat((*into)->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) continue;
    errors::Error err = renameNoReplace(src, **into, name);
    if (!err) return joinPath({(*into)->path(), name});
    if (errors::IsErrno(err, EEXIST)) continue;  // taken: the next name
    return errors::Fail(errors::Wrap(errTrash, err.message()));
  }
  return errors::Fail(errTrash);
}

}  // namespace sorvo::clean
