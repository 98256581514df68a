#pragma once
// The descriptor-relative folder walk that measuring and removal share.
//
// Every walk moves from an open folder to the next with openat and fstatat,
// never by joining path strings: a folder swapped for a symbolic link while
// we work is never followed, paths longer than PATH_MAX keep working, and a
// bounded number of descriptors serves any depth.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/clean/fs/host.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// Failure of a folder that is no longer the one its entry named: it was
// replaced (for example by a link or by another folder) while we walked.
extern const errors::Error errReplaced;

// A file system object's identity: it survives renames, not replacement.
struct FolderID {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FolderID&) const = default;
};

inline FolderID idOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Fills `opened` for the folder just opened as fd (-1 with errno when the
// open failed), and gives the descriptor back when it is not the folder
// `want`.
errors::ErrorOr<int> checkedFolder(int fd, std::optional<FolderID> want, struct stat& opened);

// Opens name inside the folder at (a path when at is AT_FDCWD) as a folder
// without following a final link, and checks that it is still the folder
// lstat saw as `seen`; returns the descriptor.
errors::ErrorOr<int> openFolder(int at, const std::string& name, const struct stat& seen);

// A subfolder seen in its parent and not yet entered.
struct Subfolder {
  std::string name;
  // What fstatat saw, which the opened folder must match; empty when only
  // the folder's listing said that this entry is a folder.
  std::optional<FolderID> id;
};

// One folder on the current way down.
struct Folder {
  int fd = -1;       // -1 while closed to stay within the descriptor budget
  FolderID id;
  std::string name;  // its name in the folder above; the whole path for the first one
  std::vector<Subfolder> pending;  // subfolders still to enter
};

// The folders from a starting folder down to the one being worked on. Only
// the deepest few keep a descriptor; a closed folder is reopened through the
// ".." of its child, and its identity checked, when the walk climbs back.
class FolderStack {
 public:
  FolderStack() = default;
  ~FolderStack();
  FolderStack(const FolderStack&) = delete;
  FolderStack& operator=(const FolderStack&) = delete;

  // Makes the open folder fd (from openFolder or openSub) the new top; the
  // stack owns fd from now on. name is its name in the folder above, or the
  // path of the first folder, for messages.
  void push(int fd, FolderID id, std::string name);

  bool empty() const { return folders_.empty(); }
  size_t size() const { return folders_.size(); }
  Folder& top() { return folders_.back(); }
  // The folders that hold a descriptor, shallowest first.
  std::span<Folder> openFolders() { return std::span(folders_).subspan(closed_); }

  // Opens sub inside the open folder at (O_NOFOLLOW, O_DIRECTORY), checks
  // that it is the folder sub.id names and fills `opened`; returns the
  // descriptor.
  errors::ErrorOr<int> openSub(const Folder& at, const Subfolder& sub, struct stat& opened) const;
  // Opens sub inside the top folder and pushes it.
  errors::Error descend(Subfolder sub);
  // Leaves the top folder. Fails, and empties the stack, when the folder
  // above cannot be reopened as the same folder.
  errors::Error ascend();

  // The path of the top folder, or of name inside it, for messages.
  std::string pathOf(const std::string& name = {}) const;

 private:
  std::vector<Folder> folders_;
  size_t closed_ = 0;  // folders [0, closed_) hold no descriptor
};

// Appends the entries of the folder open at fd ("." and ".." left out) to
// entries, reading from the descriptor's current offset: for each, the type
// its listing gives (DT_DIR, DT_REG, ... or DT_UNKNOWN) in one byte, then its
// name ended by a NUL.
inline errors::Error readEntries(int fd, std::string& entries) { return host::readEntries(fd, entries); }

// Calls fn(type, name) for each entry that readEntries appended.
template <class Fn>
void forEachEntry(const std::string& entries, Fn fn) {
  for (const char* at = entries.data(), *end = at + entries.size(); at < end;) {
    unsigned char type = static_cast<unsigned char>(*at++);
    fn(type, at);
    at += std::strlen(at) + 1;
  }
}

}  // namespace sorvo::clean
