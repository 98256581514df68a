#include "internal/clean/fs/remove_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "internal/clean/fs/walk.h"

namespace sorvo::clean {

namespace {

// Empties the folders of a stack from the top down, keeping the first failure.
// Entries that vanish on their own while it works count as removed.
class Remover {
 public:
  Remover(FolderStack& stack, const Spare& spare, std::optional<uint64_t> mount)
      : stack_(stack), spare_(spare), mount_(mount) {}

  void run();
  void note(errors::Error err) {
    if (!first) first = std::move(err);
  }

  errors::Error first;

 private:
  void clear(Folder& f);
  // Climbs out of the top folder; false when the way back up is lost.
  bool leave() {
    errors::Error err = stack_.ascend();
    if (err) note(std::move(err));
    return !err;
  }
  void fail(int errnum, const std::string& name) {
    if (errnum != ENOENT) note(errors::Sys(errnum, stack_.pathOf(name)));
  }

  FolderStack& stack_;
  const Spare& spare_;
  std::optional<uint64_t> mount_;  // of the tree's parent, which every folder of the tree shares
  std::string entries_;
};

// Deletes the entries of f that are not folders and queues its subfolders.
void Remover::clear(Folder& f) {
  entries_.clear();
  if (errors::Error err = readEntries(f.fd, entries_)) note(errors::Wrap(err, stack_.pathOf()));
  // Every entry is looked at, whatever the listing says it is: a folder is
  // entered only as the folder seen here.
  forEachEntry(entries_, [&](unsigned char, const char* name) {
    if (spare_) {
      if (errors::Error keep = spare_(stack_.pathOf(name))) return note(std::move(keep));
    }
    struct stat st;
    if (fstatat(f.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      fail(errno, name);
    else if (S_ISDIR(st.st_mode))
      f.pending.push_back(Subfolder{name, idOf(st)});
    else if (unlinkat(f.fd, name, 0) != 0)
      fail(errno, name);
  });
}

void Remover::run() {
  clear(stack_.top());
  while (!stack_.empty()) {
    Folder& f = stack_.top();
    if (!f.pending.empty()) {
      Subfolder sub = std::move(f.pending.back());
      f.pending.pop_back();
      if (errors::Error err = stack_.descend(std::move(sub))) {
        if (!errors::IsErrno(err, ENOENT)) note(err);
        continue;
      }
      // Asked of the opened folder, so that a mount made meanwhile is met
      // too. A mount stays whole, and so does the folder it is in.
      if (host::mountOf(stack_.top().fd, "") == mount_) {
        clear(stack_.top());
        continue;
      }
      note(errors::Sys(EXDEV, "another file system: " + stack_.pathOf()));
      if (!leave()) return;
      continue;
    }
    std::string name = std::move(f.name);
    if (!leave() || stack_.empty()) return;
    if (unlinkat(stack_.top().fd, name.c_str(), AT_REMOVEDIR) != 0) fail(errno, name);
  }
}

}  // namespace

errors::Error removeTree(const HeldPath& held, const Spare& spare) {
  auto st = held.look();
  if (!st) return st.error();
  if (!S_ISDIR(st->st_mode))
    return unlinkat(held.dirFd(), held.name().c_str(), 0) == 0 ? errors::Error() : errors::FromErrno(held.path());

  auto fd = openFolder(held.dirFd(), held.name(), *st);
  if (!fd) return errors::Wrap(fd.error(), held.path());
  const std::optional<uint64_t> mount = host::mountOf(held.dirFd(), "");
  if (host::mountOf(*fd, "") != mount) {
    close(*fd);
    return errors::Sys(EXDEV, "another file system: " + held.path());
  }
  FolderStack stack;
  stack.push(*fd, idOf(*st), held.path());
  Remover remover(stack, spare, mount);
  remover.run();
  // The emptied folder goes relative to the held parent, which is where it
  // was found; a folder swapped in meanwhile is refused unless it is empty.
  if (unlinkat(held.dirFd(), held.name().c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    remover.note(errors::FromErrno(held.path()));
  return remover.first;
}

errors::Error removeTree(const std::string& path) {
  auto held = HeldPath::resolve(path);
  if (!held) return held.error();
  return removeTree(*held);
}

}  // namespace sorvo::clean
