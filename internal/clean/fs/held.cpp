#include "internal/clean/fs/held.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "internal/clean/fs/host.h"
#include "internal/clean/fs/paths.h"

namespace sorvo::clean {

namespace {

// Opens the absolute path one component at a time from "/", each relative to
// the folder above with O_NOFOLLOW: for kernels without a one-call form.
int openComponents(const std::string& path) {
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t at = 1; fd >= 0 && at < path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    at = end + 1;
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(fd);
    errno = err;
    fd = next;
  }
  return fd;
}

// A folder opened with O_NOFOLLOW|O_DIRECTORY fails with ELOOP (or, on some
// systems, ENOTDIR) when the component is a link. The path was resolved when
// it was judged, so a link now means the tree changed since.
errors::Error openFailure(int err, const std::string& path) {
  struct stat st {};
  if (err == ELOOP || (err == ENOTDIR && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
    return errors::Wrap(errReplaced, path);
  return errors::Sys(err, "open " + path);
}

}  // namespace

HeldDir::~HeldDir() { ::close(fd_); }

errors::ErrorOr<std::shared_ptr<const HeldDir>> HeldDir::open(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos || cleanPath(path) != path)
    return errors::Fail(errors::Sys(EINVAL, "hold " + path));
  int fd = host::openFolderNoLinks(path.c_str());
  if (fd < 0 && errno == ENOSYS) fd = openComponents(path);
  if (fd < 0) return errors::Fail(openFailure(errno, path));
  struct stat st {};
  auto checked = checkedFolder(fd, std::nullopt, st);
  if (!checked) return errors::Fail(errors::Wrap(checked.error(), path));
  return std::make_shared<const HeldDir>(*checked, idOf(st), path);
}

errors::ErrorOr<HeldPath> HeldPath::open(const std::string& path) {
  const std::string name = baseName(path);
  if (path == "/" || name == "." || name == "..") return errors::Fail(errors::Sys(EINVAL, "hold " + path));
  SORVO_TRY_ASSIGN(auto dir, HeldDir::open(dirName(path)));
  return HeldPath(std::move(dir), name);
}

errors::ErrorOr<HeldPath> HeldPath::resolve(const std::string& path) {
  // A relative path would be resolved against the working folder, which is
  // not the place any caller judged.
  if (!path.starts_with('/')) return errors::Fail(errors::Sys(EINVAL, "not an absolute path: " + path));
  const std::string abs = cleanPath(path);
  if (abs == "/") return errors::Fail(errors::Sys(EINVAL, "hold /"));
  SORVO_TRY_ASSIGN(const std::string parent, realPath(dirName(abs)));
  return open(joinPath({parent, baseName(abs)}));
}

std::string HeldPath::path() const { return joinPath({dir_->path(), name_}); }

errors::ErrorOr<struct stat> HeldPath::look() const {
  struct stat st {};
  if (::fstatat(dirFd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errors::Fail(errors::FromErrno(path()));
  return st;
}

bool HeldPath::dangling() const {
  struct stat st {};
  if (::fstatat(dirFd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return false;
  return ::fstatat(dirFd(), name_.c_str(), &st, 0) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

errors::ErrorOr<std::shared_ptr<const HeldDir>> HeldPath::openDir(const struct stat& seen) const {
  auto fd = openFolder(dirFd(), name_, seen);
  if (!fd) return errors::Fail(errors::Wrap(fd.error(), path()));
  return std::make_shared<const HeldDir>(*fd, idOf(seen), path());
}

bool isMountPoint(const HeldDir& dir, const std::string& name) {
  // Only a folder leads into what is mounted: a file bound over a file can
  // be neither unlinked nor renamed.
  struct stat st {};
  if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
  const auto entry = host::mountOf(dir.fd(), name.c_str()), folder = host::mountOf(dir.fd(), "");
  return entry && folder && *entry != *folder;
}

errors::Error renameNoReplace(const HeldPath& from, const HeldDir& into, const std::string& newName) {
  if (host::renameNoReplace(from.dirFd(), from.name().c_str(), into.fd(), newName.c_str()) == 0) return {};
  return errors::FromErrno("rename " + from.path() + " " + into.path() + "/" + newName);
}

errors::Error writeAtomic(const HeldPath& at, std::string_view bytes, mode_t mode) {
  const int dir = at.dirFd();
  std::string tmp;
  int fd = -1;
  // A fresh name each try: O_EXCL never opens what another process (or a
  // planted link) already put there.
  std::random_device random;
  for (int tries = 0; fd < 0 && tries < 16; ++tries) {
    tmp = ".sorvo-" + std::to_string(random()) + ".tmp";
    fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return errors::FromErrno("create a temporary file in " + at.dir().path());
  auto fail = [&](std::string_view what) {
    errors::Error err = errors::FromErrno(std::string(what) + " " + at.dir().path() + "/" + tmp);
    if (fd >= 0) ::close(fd);
    ::unlinkat(dir, tmp.c_str(), 0);
    return err;
  };
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return fail("chmod");
  if (::fsync(fd) != 0) return fail("sync");
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("close");
  if (::renameat(dir, tmp.c_str(), dir, at.name().c_str()) != 0) return fail("rename");
  return {};
}

}  // namespace sorvo::clean
