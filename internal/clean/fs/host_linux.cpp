// Linux: getdents64 for listings, openat2 for opening without links,
// renameat2 for renaming without replacing, statx for mount ids, the
// affinity mask for cores and per-thread resource use for disk reads.

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "internal/clean/fs/host.h"

namespace sorvo::clean::host {

errors::Error readEntries(int fd, std::string& entries) {
  // Many entries per system call, without the locking and copying of readdir.
  alignas(struct dirent64) char buf[32 * 1024];
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n == 0) return {};
    if (n < 0) return errors::FromErrno();
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + at);
      const char* name = d->d_name;
      at += d->d_reclen;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      entries.push_back(static_cast<char>(d->d_type));
      entries.append(name, std::strlen(name) + 1);
    }
  }
}

timespec modTime(const struct stat& st) { return st.st_mtim; }

int openFolderNoLinks(const char* path) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
  // Kernels before 5.6 know no openat2; seccomp filters may refuse it too.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) errno = ENOSYS;
  return static_cast<int>(fd);
}

int renameNoReplace(int fromDir, const char* name, int toDir, const char* newName) {
  if (::renameat2(fromDir, name, toDir, newName, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return ::renameat(fromDir, name, toDir, newName);
}

std::optional<uint64_t> mountOf(int dirFd, const char* name) {
  struct statx stx {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
  if (::statx(dirFd, name, flags, STATX_MNT_ID, &stx) == 0) {
    if (stx.stx_mask & STATX_MNT_ID) return stx.stx_mnt_id;
    // Kernels before 5.8 give no mount id; the device still tells other
    // file systems apart.
    return static_cast<uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor));
  }
  // Sandboxes that refuse statx still allow a plain stat.
  struct stat st {};
  if ((errno != ENOSYS && errno != EPERM) || ::fstatat(dirFd, name, &st, flags) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_dev);
}

int usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

long threadDiskReads() {
  struct rusage use;
  if (getrusage(RUSAGE_THREAD, &use) != 0) return 0;
  return use.ru_inblock;
}

}  // namespace sorvo::clean::host
