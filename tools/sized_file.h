#pragma once
// Files whose length and space on disk differ, for the demo homes and the
// tests: space is reserved rather than written, so a large file costs no time
// and the rest of its length is a hole.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace sorvo::demo {

// Reserves the first bytes of the open file on disk.
inline bool reserve(int fd, off_t bytes) {
#ifdef __APPLE__
  fstore_t store{F_ALLOCATEALL, F_PEOFPOSMODE, 0, bytes, 0};
  return ::fcntl(fd, F_PREALLOCATE, &store) != -1;
#else
  return ::posix_fallocate(fd, 0, bytes) == 0;
#endif
}

// Creates (or truncates) the file at path with apparent bytes, of which the
// first allocated are on disk; false when any step fails.
inline bool writeSized(const std::string& path, off_t apparent, off_t allocated) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = (allocated == 0 || reserve(fd, allocated)) && ::ftruncate(fd, apparent) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace sorvo::demo
