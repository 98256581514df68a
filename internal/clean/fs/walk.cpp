#include "internal/clean/fs/walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace sorvo::clean {

const errors::Error errReplaced = errors::New("작업 중에 폴더가 바뀜");

namespace {

// Descriptors one FolderStack keeps open; deeper trees reopen folders through
// "..". Four walkers with their lent folders stay far below common limits.
constexpr size_t kOpenFolders = 16;

int openFolderAt(int at, const char* name) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

errors::ErrorOr<int> checkedFolder(int fd, std::optional<FolderID> want, struct stat& opened) {
  if (fd < 0) return errors::Fail(errors::FromErrno());
  if (fstat(fd, &opened) != 0) {
    errors::Error err = errors::FromErrno();
    close(fd);
    return errors::Fail(err);
  }
  if (want && idOf(opened) != *want) {
    close(fd);
    return errors::Fail(errReplaced);
  }
  return fd;
}

errors::ErrorOr<int> openFolder(int at, const std::string& name, const struct stat& seen) {
  struct stat opened;
  auto fd = checkedFolder(openFolderAt(at, name.c_str()), idOf(seen), opened);
  if (!fd) return errors::Fail(errors::Wrap(fd.error(), name));
  return fd;
}

FolderStack::~FolderStack() {
  for (Folder& f : folders_)
    if (f.fd >= 0) close(f.fd);
}

void FolderStack::push(int fd, FolderID id, std::string name) {
  folders_.push_back(Folder{fd, id, std::move(name), {}});
  if (folders_.size() - closed_ > kOpenFolders) {
    close(folders_[closed_].fd);
    folders_[closed_].fd = -1;
    ++closed_;
  }
}

errors::ErrorOr<int> FolderStack::openSub(const Folder& at, const Subfolder& sub, struct stat& opened) const {
  return checkedFolder(openFolderAt(at.fd, sub.name.c_str()), sub.id, opened);
}

errors::Error FolderStack::descend(Subfolder sub) {
  struct stat opened;
  auto fd = openSub(top(), sub, opened);
  if (!fd) return errors::Wrap(fd.error(), pathOf(sub.name));
  push(*fd, idOf(opened), std::move(sub.name));
  return {};
}

errors::Error FolderStack::ascend() {
  Folder child = std::move(folders_.back());
  folders_.pop_back();
  errors::Error err;
  if (!folders_.empty() && folders_.back().fd < 0) {
    // The closed folders are the shallowest ones, so the child is the only
    // way back up; the identity check makes sure ".." still leads to the
    // folder we came down from.
    struct stat opened;
    auto fd = checkedFolder(openFolderAt(child.fd, ".."), folders_.back().id, opened);
    if (fd) {
      folders_.back().fd = *fd;
      --closed_;
    } else {
      err = errors::Wrap(fd.error(), pathOf());
      folders_.clear();  // every folder left is closed and out of reach
      closed_ = 0;
    }
  }
  close(child.fd);
  return err;
}

std::string FolderStack::pathOf(const std::string& name) const {
  std::string path;
  auto join = [&path](const std::string& part) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += part;
  };
  for (const Folder& f : folders_) join(f.name);
  if (!name.empty()) join(name);
  return path;
}

}  // namespace sorvo::clean
