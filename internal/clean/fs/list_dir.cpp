#include "internal/clean/fs/list_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace sorvo::clean {

namespace {

// Reads every name of the open folder d ("." and ".." left out), unsorted.
errors::ErrorOr<std::vector<std::string>> readNames(DIR* d, const std::string& dir) {
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno) return errors::Fail(errors::Sys(errno, "read " + dir));
  return names;
}

struct CloseDir {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

errors::ErrorOr<std::vector<std::string>> listNames(const std::string& dir) {
  std::unique_ptr<DIR, CloseDir> d(::opendir(dir.c_str()));
  if (!d) return errors::Fail(errors::FromErrno("open " + dir));
  auto names = readNames(d.get(), dir);
  if (names) std::sort(names->begin(), names->end());
  return names;
}

errors::ErrorOr<std::vector<std::string>> listNames(const HeldDir& dir) {
  // A descriptor of its own, so that the listing starts at the first entry
  // whoever read the held one before.
  int fd = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errors::Fail(errors::FromErrno("open " + dir.path()));
  std::string entries;
  errors::Error err = readEntries(fd, entries);
  ::close(fd);
  if (err) return errors::Fail(errors::Wrap(err, "read " + dir.path()));
  std::vector<std::string> names;
  forEachEntry(entries, [&names](unsigned char, const char* name) { names.emplace_back(name); });
  std::sort(names.begin(), names.end());
  return names;
}

errors::ErrorOr<std::vector<DirEntry>> listEntries(const std::string& dir) {
  std::unique_ptr<DIR, CloseDir> d(::opendir(dir.c_str()));
  if (!d) return errors::Fail(errors::FromErrno("open " + dir));
  SORVO_TRY_ASSIGN(auto names, readNames(d.get(), dir));
  std::sort(names.begin(), names.end());
  std::vector<DirEntry> entries;
  entries.reserve(names.size());
  for (std::string& name : names) {
    // Looked at relative to the open folder, so the types belong to the
    // folder that was read even if its path is replaced meanwhile.
    struct stat st {};
    if (::fstatat(::dirfd(d.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      st.st_mode = 0;
    }
    entries.push_back({std::move(name), static_cast<mode_t>(st.st_mode & S_IFMT)});
  }
  return entries;
}

}  // namespace sorvo::clean
