#pragma once
// Measuring a tree on disk, and the descriptor-relative folder walk that
// measuring and removal share.
//
// Every walk here moves from an open folder to the next with openat and
// fstatat, never by joining path strings: a folder swapped for a symbolic
// link while we work is never followed, paths longer than PATH_MAX keep
// working, and a bounded number of descriptors serves any depth.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::clean {

// What a tree holds on disk.
struct Measurement {
  int64_t Bytes = 0;  // space on disk (512-byte blocks) of every entry that is not a folder
  int64_t Files = 0;  // entries that are not folders; a hard link counts once per name
  // Newest modification time of any entry, folders included; empty when no
  // entry could be read.
  std::optional<std::chrono::system_clock::time_point> Newest;
  int64_t Denied = 0;  // entries the system refused to show or to open

  bool operator==(const Measurement&) const = default;
};

// Whether err is, or wraps, a permission failure (EPERM or EACCES).
bool isDenied(const errors::Error& err);

// Measures the tree at path without following symbolic links: a link counts
// as one file of its own size, a denied folder is counted and not entered,
// and a path that does not exist measures as zero. Large trees are spread
// over the process-wide walkers (at most four threads walk at once, the
// callers included).
Measurement measure(const std::string& path);

// A budget of threads that walk trees: the callers of measure plus helper
// threads, never more than the budget at once. A caller that finds a large
// tree lends parts of it to idle helpers; a caller waits while the whole
// budget is at work.
class Walkers {
 public:
  explicit Walkers(int threads);
  ~Walkers();
  Walkers(const Walkers&) = delete;
  Walkers& operator=(const Walkers&) = delete;

  Measurement measure(const std::string& path);

  // The most threads that were walking at once so far.
  int peak() const;

  // The process-wide budget of four that measure uses.
  static Walkers& shared();

 private:
  std::unique_ptr<class WalkerPool> pool_;
};

// ---- The folder walk shared with removal ----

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

// Opens path as a folder without following a final link, and checks that it
// is still the folder lstat saw as `seen`; returns the descriptor.
errors::Result<int> openFolder(const std::string& path, const struct stat& seen);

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
  errors::Result<int> openSub(const Folder& at, const Subfolder& sub, struct stat& opened) const;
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
errors::Error readEntries(int fd, std::string& entries);

// Calls fn(type, name) for each entry that readEntries appended.
template <class Fn>
void forEachEntry(const std::string& entries, Fn fn) {
  for (const char* at = entries.data(), *end = at + entries.size(); at < end;) {
    unsigned char type = static_cast<unsigned char>(*at++);
    fn(type, at);
    at += std::strlen(at) + 1;
  }
}

// path without trailing slashes ("/" stays), so that a final symbolic link
// names the link and is never resolved to its target.
std::string withoutTrailingSlash(std::string path);

}  // namespace sorvo::clean
