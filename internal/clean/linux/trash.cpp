// The desktop trash in the freedesktop.org layout:
// the item under files/, and beside it in info/ a .trashinfo file that says
// where it came from and when it went.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "internal/clean/linux/adapter.h"
#include "internal/clean/fs/paths.h"

namespace sorvo::clean {

namespace {

// path escaped as a URL path is: unreserved characters, "/" and the
// sub-delimiters a path may hold stay, every other byte becomes %XX.
std::string escapePath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string localStamp(TimePoint moment) {
  const std::time_t t = std::chrono::system_clock::to_time_t(moment);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

errors::Error trashFailure(const errors::Error& cause) { return errors::Wrap(errTrash, cause.message()); }

// Writes all of text to fd; false on any failure.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string trashInfo(const std::string& path, TimePoint moment) {
  return "[Trash Info]\nPath=" + escapePath(path) + "\nDeletionDate=" + localStamp(moment) + "\n";
}

errors::Error xdgTrash(const std::string& trash, const HeldPath& path, TimePoint moment) {
  auto files = holdFolder(joinPath({trash, "files"}));
  if (!files) return trashFailure(files.error());
  auto info = holdFolder(joinPath({trash, "info"}));
  if (!info) return trashFailure(info.error());
  const std::string text = trashInfo(path.path(), moment);

  const std::string& base = path.name();
  const auto dot = base.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  const std::string stem = base.substr(0, base.size() - ext.size());
  for (int j = 1; j <= 999; ++j) {
    const std::string name = j == 1 ? base : stem + "." + std::to_string(j) + ext;
    const std::string infoName = name + ".trashinfo";
    // The info file is created exclusively: two movers of equally named
    // files never pick the same name.
    int fd = ::openat((*info)->fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return trashFailure(errors::FromErrno("create " + (*info)->path() + "/" + infoName));
    }
    const bool written = writeAll(fd, text);
    const bool closed = ::close(fd) == 0;
    struct stat st {};
    const bool taken = ::fstatat((*files)->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    if (taken || !written || !closed) {
      ::unlinkat((*info)->fd(), infoName.c_str(), 0);
      continue;
    }
    // Never over an entry that appeared meanwhile: that would lose it.
    const errors::Error err = renameNoReplace(path, **files, name);
    if (!err) return {};
    ::unlinkat((*info)->fd(), infoName.c_str(), 0);
    if (errors::IsErrno(err, EEXIST)) continue;
    return trashFailure(err);
  }
  return errTrash;
}

}  // namespace sorvo::clean
