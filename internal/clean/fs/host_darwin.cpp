// Darwin: readdir for listings, renameatx_np for renaming without
// replacing, the device for mounts (Darwin has no bind mounts); opening
// without links walks the components. Darwin keeps no
// affinity mask and no per-thread count of disk reads.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "internal/clean/fs/host.h"

namespace sorvo::clean::host {

errors::Error readEntries(int fd, std::string& entries) {
  // readdir on a duplicate, which shares the offset, so fd stays ours.
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errors::FromErrno();
  DIR* dir = fdopendir(copy);
  if (!dir) {
    errors::Error err = errors::FromErrno();
    close(copy);
    return err;
  }
  errors::Error err;
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir);
    if (!d) {
      if (errno != 0) err = errors::FromErrno();
      break;
    }
    const char* name = d->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    entries.push_back(static_cast<char>(d->d_type));
    entries.append(name, std::strlen(name) + 1);
  }
  closedir(dir);
  return err;
}

timespec modTime(const struct stat& st) { return st.st_mtimespec; }

int openFolderNoLinks(const char*) {
  errno = ENOSYS;
  return -1;
}

int renameNoReplace(int fromDir, const char* name, int toDir, const char* newName) {
  if (::renameatx_np(fromDir, name, toDir, newName, RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP && errno != EINVAL) return -1;
  return ::renameat(fromDir, name, toDir, newName);
}

std::optional<uint64_t> mountOf(int dirFd, const char* name) {
  struct stat st {};
  const int got = *name ? ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) : ::fstat(dirFd, &st);
  if (got != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_dev);
}

int usableCores() { return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1); }

long threadDiskReads() { return 0; }

}  // namespace sorvo::clean::host
