#include "internal/clean/fs/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sorvo::clean {

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
  // Non-blocking, so that a pipe planted under the name cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= limit) {
    // One byte beyond the cap is asked for, so that a file that grew since
    // the fstat is refused rather than cut short.
    std::string buf(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t have = 0;
    bool failed = false;
    for (;;) {
      if (have == buf.size()) {
        if (buf.size() > limit) break;
        buf.resize(std::min(limit + 1, buf.size() * 2));
      }
      const ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    if (!failed && have <= limit) {
      buf.resize(have);
      bytes = std::move(buf);
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace sorvo::clean
