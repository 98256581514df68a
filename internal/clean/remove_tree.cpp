#include "internal/clean/remove_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "internal/clean/measure.h"

namespace sorvo::clean {

namespace {

// Empties the folders of a stack from the top down, keeping the first failure.
// Entries that vanish on their own while it works count as removed.
class Remover {
 public:
  explicit Remover(FolderStack& stack) : stack_(stack) {}

  void run();
  void note(errors::Error err) {
    if (!first) first = std::move(err);
  }

  errors::Error first;

 private:
  void clear(Folder& f);
  void fail(int errnum, const std::string& name) {
    if (errnum != ENOENT) note(errors::Sys(errnum, stack_.pathOf(name)));
  }

  FolderStack& stack_;
  std::string entries_;
};

// Deletes the entries of f that are not folders and queues its subfolders.
void Remover::clear(Folder& f) {
  entries_.clear();
  if (errors::Error err = readEntries(f.fd, entries_)) note(errors::Wrap(err, stack_.pathOf()));
  // Every entry is looked at, whatever the listing says it is: a folder is
  // entered only as the folder seen here.
  forEachEntry(entries_, [&](unsigned char, const char* name) {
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
      errors::Error err = stack_.descend(std::move(sub));
      if (!err)
        clear(stack_.top());
      else if (!errors::IsErrno(err, ENOENT))
        note(err);
      continue;
    }
    std::string name = std::move(f.name);
    if (errors::Error err = stack_.ascend()) {
      note(err);
      return;
    }
    if (stack_.empty()) return;
    if (unlinkat(stack_.top().fd, name.c_str(), AT_REMOVEDIR) != 0) fail(errno, name);
  }
}

}  // namespace

errors::Error removeTree(const std::string& given) {
  const std::string path = withoutTrailingSlash(given);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errors::FromErrno(path);
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? errors::Error() : errors::FromErrno(path);

  auto fd = openFolder(path, st);
  if (!fd) return fd.error();
  FolderStack stack;
  stack.push(*fd, idOf(st), path);
  Remover remover(stack);
  remover.run();
  // The starting folder goes by its path: it has no open parent here, and
  // rmdir only ever removes an empty folder, never a link's target.
  if (rmdir(path.c_str()) != 0 && errno != ENOENT) remover.note(errors::FromErrno(path));
  return remover.first;
}

}  // namespace sorvo::clean
