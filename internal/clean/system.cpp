#include "internal/clean/system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "internal/clean/paths.h"

namespace sorvo::clean {

namespace {

// Whether anything, even a dangling link, is at path; a path that cannot be
// looked at counts as taken.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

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

int renameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#elif defined(__APPLE__)
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP && errno != EINVAL) return errno;
#endif
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

errors::Result<std::string> moveToFolder(const std::string& src, const std::string& dir) {
  if (errors::Error err = mkdirAll(dir, 0700)) return errors::Fail(errors::Wrap(errTrash, err.message()));
  const std::string base = baseName(src);
  const auto dot = base.rfind('.');
  const std::string stem = base.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  const std::string folder = cleanPath(dir);
  for (int n = 1; n <= 999; ++n) {
    std::string dest = folder + "/" + (n == 1 ? base : stem + " " + std::to_string(n) + ext);
    if (exists(dest)) continue;
    int err = renameNoReplace(src, dest);
    if (err == 0) return dest;
    if (err == EEXIST) continue;  // taken since we looked
    return errors::Fail(errors::Wrap(errTrash, errors::Sys(err, "rename " + src + " " + dest).message()));
  }
  return errors::Fail(errTrash);
}

}  // namespace sorvo::clean
