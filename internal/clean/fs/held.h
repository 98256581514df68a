#pragma once
// Paths held open for removal. A path judged by its text (by the guard) is
// opened from "/" down, one component relative to the one above, without
// following any symbolic link; from then on every operation works relative to
// the held folder. Swapping a folder on the way for a link, before or while
// the path is worked on, then never leads the work anywhere else: the open
// fails, or the work stays inside the folders that were opened.

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "internal/clean/fs/walk.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// An open folder and the path it was reached by (for messages and for what a
// trash records). Closed when the last holder lets go.
class HeldDir {
 public:
  HeldDir(int fd, FolderID id, std::string path) : fd_(fd), id_(id), path_(std::move(path)) {}
  ~HeldDir();
  HeldDir(const HeldDir&) = delete;
  HeldDir& operator=(const HeldDir&) = delete;

  // Opens the folder at path, which must be absolute and canonical, without
  // following a link in any component: a link on the way fails with
  // errReplaced, because callers pass paths whose links were resolved.
  static errors::ErrorOr<std::shared_ptr<const HeldDir>> open(const std::string& path);

  int fd() const { return fd_; }
  FolderID id() const { return id_; }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  FolderID id_;
  std::string path_;
};

// One entry of a held folder, named but not opened: it may be a file, a link
// or a folder, or be gone.
class HeldPath {
 public:
  HeldPath(std::shared_ptr<const HeldDir> dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}

  // Holds path, absolute and canonical, by its parent folder (HeldDir::open);
  // path's last component is not looked at. "/" has no parent: EINVAL.
  static errors::ErrorOr<HeldPath> open(const std::string& path);
  // The same for an absolute path that may lead through links: its parent
  // folder is resolved first and held as it resolved. For callers that hold
  // no judged text of their own; a relative path fails with EINVAL.
  static errors::ErrorOr<HeldPath> resolve(const std::string& path);

  const HeldDir& dir() const { return *dir_; }
  int dirFd() const { return dir_->fd(); }
  const std::string& name() const { return name_; }
  // The path it was reached by.
  std::string path() const;

  // What the entry is now (not following it when it is a link).
  errors::ErrorOr<struct stat> look() const;
  // Whether the entry is a link whose destination does not exist.
  bool dangling() const;
  // Opens the entry as a folder, checked to be the folder `seen` (its look).
  errors::ErrorOr<std::shared_ptr<const HeldDir>> openDir(const struct stat& seen) const;

 private:
  std::shared_ptr<const HeldDir> dir_;
  std::string name_;
};

// Whether the entry name of dir is a folder on another mount than dir: a
// mount point, a bind mount of a folder of the same file system included.
bool isMountPoint(const HeldDir& dir, const std::string& name);

// Moves the held entry into the folder `into` as newName, never over an
// entry that is there (EEXIST then, errors::IsErrno).
errors::Error renameNoReplace(const HeldPath& from, const HeldDir& into, const std::string& newName);

// Replaces the held entry with a file of bytes and mode: written to a new
// file beside it, synced, then renamed over it, so the entry holds either its
// old bytes or all the new ones. The rename replaces what the name holds
// (a link included, never its target) and never leaves the held folder.
errors::Error writeAtomic(const HeldPath& at, std::string_view bytes, mode_t mode);

}  // namespace sorvo::clean
