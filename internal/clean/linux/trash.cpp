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
#include <set>
#include <utility>

#include "internal/clean/linux/adapter.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/fs/walk.h"
#include "internal/clean/text.h"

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

// The longest name an entry of files/ may have: its info file adds
// ".trashinfo", and file systems hold names of at most 255 bytes.
constexpr size_t kTrashNameMax = 255 - std::string_view(".trashinfo").size();

// The name that attempt j (from 1) tries in files/ for base: base itself,
// then stem.j.ext (report.2.pdf). A name whose info file would not fit is
// cut at the end of its stem, on a UTF-8 character boundary, keeping the
// extension where there is room beside it; the info file still names the
// whole original path, so restoring gives the original name back.
std::string trashName(const std::string& base, int j) {
  const auto dot = base.rfind('.');
  std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  std::string stem = base.substr(0, base.size() - ext.size());
  const std::string mark = j == 1 ? "" : "." + std::to_string(j);
  if (stem.size() + mark.size() + ext.size() <= kTrashNameMax) return stem + mark + ext;
  if (mark.size() + ext.size() >= kTrashNameMax) {
    stem = base;  // an extension this long is no extension to keep
    ext.clear();
  }
  const size_t room = kTrashNameMax - mark.size() - ext.size();
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
  if (cut == 0) cut = room;  // no character boundary: not UTF-8 at all
  return stem.substr(0, cut) + mark + ext;
}

// The name field of the directory size cache: percent-encoded, so that
// spaces and line feeds in a name cannot break the line apart.
std::string percentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The space on disk of the entry name of dir and everything below it, as
// du -B1 counts it: the blocks of every entry, folders included, a file of
// several hard links once. Walked relative to open folders, never through a
// link; what cannot be read adds nothing.
int64_t diskUsage(const HeldDir& dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  int64_t total = static_cast<int64_t>(st.st_blocks) * 512;
  if (!S_ISDIR(st.st_mode)) return total;
  auto fd = openFolder(dir.fd(), name, st);
  if (!fd) return total;
  FolderStack stack;
  stack.push(*fd, idOf(st), joinPath({dir.path(), name}));
  std::set<std::pair<dev_t, ino_t>> linked;
  std::string entries;
  auto count = [&](Folder& f) {
    entries.clear();
    (void)readEntries(f.fd, entries);
    forEachEntry(entries, [&](unsigned char, const char* entry) {
      struct stat e {};
      if (::fstatat(f.fd, entry, &e, AT_SYMLINK_NOFOLLOW) != 0) return;
      if (S_ISDIR(e.st_mode))
        f.pending.push_back(Subfolder{entry, idOf(e)});
      else if (e.st_nlink > 1 && !linked.insert({e.st_dev, e.st_ino}).second)
        return;
      total += static_cast<int64_t>(e.st_blocks) * 512;
    });
  };
  count(stack.top());
  while (!stack.empty()) {
    Folder& f = stack.top();
    if (f.pending.empty()) {
      if (stack.ascend()) break;
      continue;
    }
    Subfolder sub = std::move(f.pending.back());
    f.pending.pop_back();
    if (!stack.descend(std::move(sub))) count(stack.top());
  }
  return total;
}

// Above this the directory size cache is not read; a new one is begun.
constexpr size_t kSizeCacheLimit = 16 << 20;

// Records in the trash's directory size cache (its file directorysizes)
// the folder just moved to files/name, whose info file was last changed at
// infoTime: its line "size mtime name" replaces any older line of that
// name, which can only speak of a folder gone since. The file is written
// whole to a temporary file and renamed over the old one, so a reader never
// sees half of it. The cache only saves other programs a walk: failing to
// write it leaves the move as good as it was.
void recordFolderSize(const TrashFolders& trash, const std::string& name, time_t infoTime) {
  std::string old;
  const int fd = ::openat(trash.trash->fd(), "directorysizes", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    struct stat st {};
    char buf[65536];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
      for (ssize_t n; old.size() <= kSizeCacheLimit && (n = ::read(fd, buf, sizeof buf)) > 0;)
        old.append(buf, static_cast<size_t>(n));
    ::close(fd);
  }
  if (old.size() > kSizeCacheLimit) old.clear();
  std::string lines;
  for (std::string_view line : split(old, '\n')) {
    const size_t first = line.find(' '), second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || percentDecode(line.substr(second + 1)) == name) continue;
    lines.append(line).append("\n");
  }
  lines += std::to_string(diskUsage(*trash.files, name)) + " " + std::to_string(static_cast<int64_t>(infoTime)) + " " +
           escapePath(name) + "\n";
  (void)writeAtomic(HeldPath(trash.trash, "directorysizes"), lines, 0600);
}

// Moves the held path into a trash, its info file naming it by infoPath.
errors::Error trashInto(const TrashFolders& trash, const std::string& infoPath, const HeldPath& path, TimePoint moment) {
  const HeldDir &files = *trash.files, &info = *trash.info;
  const std::string text = trashInfo(infoPath, moment);
  for (int j = 1; j <= 999; ++j) {
    const std::string name = trashName(path.name(), j);
    const std::string infoName = name + ".trashinfo";
    // The info file is created exclusively: two movers of equally named
    // files never pick the same name.
    int fd = ::openat(info.fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return trashFailure(errors::FromErrno("create " + info.path() + "/" + infoName));
    }
    const bool written = writeAll(fd, text);
    struct stat infoStat {};
    const bool stamped = ::fstat(fd, &infoStat) == 0;
    const bool closed = ::close(fd) == 0;
    struct stat st {};
    const bool taken = ::fstatat(files.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    if (taken || !written || !closed) {
      ::unlinkat(info.fd(), infoName.c_str(), 0);
      continue;
    }
    // Never over an entry that appeared meanwhile: that would lose it.
    const errors::Error err = renameNoReplace(path, files, name);
    if (!err) {
      if (stamped && ::fstatat(files.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        recordFolderSize(trash, name, infoStat.st_mtime);
      return {};
    }
    ::unlinkat(info.fd(), infoName.c_str(), 0);
    if (errors::IsErrno(err, EEXIST)) continue;
    return trashFailure(err);
  }
  return errTrash;
}

// The trash folder at trash (absolute, its links resolved when the system
// was made) with its files/ and info/, each folder from "/" down opened
// below the one above without following a link and made (0700) where
// missing: a folder on the way swapped for a link since (the home, its
// data folder) fails the move rather than sending it where the link leads.
errors::ErrorOr<TrashFolders> holdTrash(const std::string& trash) {
  if (trash.empty() || trash.front() != '/') return errors::Fail(errors::Sys(EINVAL, "not an absolute path: " + trash));
  SORVO_TRY_ASSIGN(std::shared_ptr<const HeldDir> dir, HeldDir::open("/"));
  const std::string path = cleanPath(trash);
  for (std::string_view part : split(path, '/')) {
    if (part.empty()) continue;
    SORVO_TRY_ASSIGN(dir, ownFolder(*dir, std::string(part), std::nullopt));
  }
  SORVO_TRY_ASSIGN(auto files, ownFolder(*dir, "files", std::nullopt));
  SORVO_TRY_ASSIGN(auto info, ownFolder(*dir, "info", std::nullopt));
  return TrashFolders{.trash = std::move(dir), .files = std::move(files), .info = std::move(info)};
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
  auto folders = holdTrash(trash);
  if (!folders) return trashFailure(folders.error());
  return trashInto(*folders, path.path(), path, moment);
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
  return TrashFolders{.trash = std::move(trash), .files = std::move(files), .info = std::move(info)};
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
  return trashInto(*folders, rel, path, moment);
}

}  // namespace sorvo::clean
