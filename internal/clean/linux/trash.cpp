// The desktop trash in the freedesktop.org layout:
// the item under files/, and beside it in info/ a .trashinfo file that says
// where it came from and when it went. A file on another file system than
// the home's trash goes to the trash at the top of its own mount.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>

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

// Opens the folder name of dir, created with mode 0700 when missing,
// without following a link; when owner is set, it must be owned by them.
errors::ErrorOr<std::shared_ptr<const HeldDir>> ownFolder(const HeldDir& dir, const std::string& name,
                                                          std::optional<uid_t> owner) {
  const std::string path = joinPath({dir.path(), name});
  if (::mkdirat(dir.fd(), name.c_str(), 0700) != 0 && errno != EEXIST) return errors::Fail(errors::FromErrno(path));
  const int fd = ::openat(dir.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errors::Fail(errors::FromErrno(path));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (owner && st.st_uid != *owner)) {
    ::close(fd);
    return errors::Fail(errors::New("not a folder of user " + std::to_string(owner.value_or(0)) + ": " + path));
  }
  return std::make_shared<const HeldDir>(fd, idOf(st), path);
}

// Moves the held path into the trash folders, its info file naming it by
// infoPath.
errors::Error trashInto(const HeldDir& files, const HeldDir& info, const std::string& infoPath, const HeldPath& path,
                        TimePoint moment) {
  const std::string text = trashInfo(infoPath, moment);
  const std::string& base = path.name();
  const auto dot = base.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  const std::string stem = base.substr(0, base.size() - ext.size());
  for (int j = 1; j <= 999; ++j) {
    const std::string name = j == 1 ? base : stem + "." + std::to_string(j) + ext;
    const std::string infoName = name + ".trashinfo";
    // The info file is created exclusively: two movers of equally named
    // files never pick the same name.
    int fd = ::openat(info.fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return trashFailure(errors::FromErrno("create " + info.path() + "/" + infoName));
    }
    const bool written = writeAll(fd, text);
    const bool closed = ::close(fd) == 0;
    struct stat st {};
    const bool taken = ::fstatat(files.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    if (taken || !written || !closed) {
      ::unlinkat(info.fd(), infoName.c_str(), 0);
      continue;
    }
    // Never over an entry that appeared meanwhile: that would lose it.
    const errors::Error err = renameNoReplace(path, files, name);
    if (!err) return {};
    ::unlinkat(info.fd(), infoName.c_str(), 0);
    if (errors::IsErrno(err, EEXIST)) continue;
    return trashFailure(err);
  }
  return errTrash;
}

// The device of path, or of its nearest ancestor that exists (a trash not
// made yet goes where its folder would be).
std::optional<dev_t> deviceOf(std::string path) {
  for (struct stat st {};; path = dirName(path)) {
    if (::stat(path.c_str(), &st) == 0) return st.st_dev;
    if (path == "/" || path.empty()) return std::nullopt;
  }
}

}  // namespace

std::string trashInfo(const std::string& path, TimePoint moment) {
  return "[Trash Info]\nPath=" + escapePath(path) + "\nDeletionDate=" + localStamp(moment) + "\n";
}

errors::Error xdgTrash(const std::string& trash, const HeldPath& path, TimePoint moment) {
  // The trash's own folders are opened one below the other without following
  // a link, so that none of them swapped for one can send the move elsewhere.
  auto top = holdFolder(trash);
  if (!top) return trashFailure(top.error());
  auto files = ownFolder(**top, "files", std::nullopt);
  if (!files) return trashFailure(files.error());
  auto info = ownFolder(**top, "info", std::nullopt);
  if (!info) return trashFailure(info.error());
  return trashInto(**files, **info, path.path(), path, moment);
}

std::string mountTop(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return {};
  std::string top = dir;
  for (struct stat up {}; top != "/"; top = dirName(top))
    if (::stat(dirName(top).c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
  return top;
}

errors::ErrorOr<TrashFolders> topdirTrash(const HeldDir& top, uid_t uid) {
  const std::string id = std::to_string(uid);
  std::shared_ptr<const HeldDir> trash;
  // The administrator's shared $topdir/.Trash counts only when it is a real
  // folder with the sticky bit, so that users cannot take each other's
  // folders in it; otherwise the user's own $topdir/.Trash-$uid.
  const int shared = ::openat(top.fd(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (shared >= 0) {
    struct stat st {};
    if (::fstat(shared, &st) == 0 && (st.st_mode & S_ISVTX)) {
      const HeldDir sharedDir(shared, idOf(st), joinPath({top.path(), ".Trash"}));
      if (auto own = ownFolder(sharedDir, id, uid)) trash = *own;
    } else {
      ::close(shared);
    }
  }
  if (!trash) {
    SORVO_TRY_ASSIGN(trash, ownFolder(top, ".Trash-" + id, uid));
  }
  SORVO_TRY_ASSIGN(auto files, ownFolder(*trash, "files", uid));
  SORVO_TRY_ASSIGN(auto info, ownFolder(*trash, "info", uid));
  return TrashFolders{.files = std::move(files), .info = std::move(info)};
}

errors::Error mountTrash(const std::string& homeTrash, const HeldPath& path, uid_t uid, TimePoint moment) {
  SORVO_TRY_ASSIGN(const struct stat st, path.look());
  const std::optional<dev_t> home = deviceOf(homeTrash);
  if (home && *home == st.st_dev) return xdgTrash(homeTrash, path, moment);
  const std::string top = mountTop(path.dir().path());
  if (top.empty()) return trashFailure(errors::New("no mount found for " + path.path()));
  auto held = HeldDir::open(top);
  if (!held) return trashFailure(held.error());
  auto folders = topdirTrash(**held, uid);
  if (!folders) return trashFailure(errors::Wrap(folders.error(), "no trash on the file system of " + top));
  // Relative to the top of the mount, which may be mounted elsewhere later.
  const std::string full = path.path();
  const std::string rel = top == "/" ? full.substr(1) : full.substr(top.size() + 1);
  return trashInto(*folders->files, *folders->info, rel, path, moment);
}

}  // namespace sorvo::clean
