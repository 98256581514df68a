#pragma once
// Helpers for the engine's tests: a fresh temporary folder per test, removed
// with everything in it when the test ends.

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::errors {
// Failure messages show an error by its text.
inline void PrintTo(const Error& err, std::ostream* os) {
  *os << (err ? "\"" + err.message() + "\"" : "no error");
}
}  // namespace sorvo::errors

namespace sorvo::clean::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    // Resolved, so that paths built here compare equal to resolved ones.
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Creates the folder rel and its parents; returns its path.
  std::string dir(const std::string& rel) const {
    std::filesystem::create_directories(*this / rel);
    return *this / rel;
  }
  // Creates the file rel (and its folder) holding text; returns its path.
  std::string file(const std::string& rel, const std::string& text = "x") const {
    std::filesystem::create_directories(std::filesystem::path(*this / rel).parent_path());
    std::ofstream(*this / rel) << text;
    return *this / rel;
  }

 private:
  std::string path_;
};

// The whole content of the file at path ("" when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Whether something (a link counts as itself) stands at path.
inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Runs fn in a forked child and returns what it returned. With
// dropToNobody the child first becomes the unprivileged user nobody when the
// tests run as root, who is never denied anything; the child's exit status
// 3 means it could not. Throws when the child fails.
inline std::string inChild(const std::function<std::string()>& fn, bool dropToNobody) {
  uid_t uid = 0;
  gid_t gid = 0;
  const bool drop = dropToNobody && ::geteuid() == 0;
  if (drop) {
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) throw std::runtime_error("no user nobody");
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  int fds[2];
  if (::pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    ::close(fds[0]);
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0))
      ::_exit(3);
    const std::string out = fn();
    for (size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) ::_exit(4);
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) throw std::system_error(errno, std::generic_category(), "waitpid");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the child failed with status " + std::to_string(status));
  return out;
}

// For a child of inChild: gives it mounts of its own, which end with it, and
// binds each folder first onto the folder second, in order. Returns why not
// where the system cannot ("" when done); bind mounts are Linux's.
inline std::string bindPrivately(const std::vector<std::pair<std::string, std::string>>& binds) {
#if defined(__linux__)
  if (::unshare(CLONE_NEWNS) != 0) {
    // Without the right to mount, a user namespace gives it, as the same user.
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << uid + " " + uid + " 1";
    std::ofstream("/proc/self/gid_map") << gid + " " + gid + " 1";
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mounts stay shared: ") + std::strerror(errno);
  for (const auto& [from, onto] : binds)
    if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return "bind " + from + " onto " + onto + ": " + std::strerror(errno);
  return "";
#else
  (void)binds;
  return "bind mounts are a Linux test";
#endif
}

// Sets the modification time of path and of everything below it (links
// themselves, not their targets) to when.
inline void setTreeTime(const std::string& path, std::chrono::system_clock::time_point when) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  const timespec ts[2] = {{secs, 0}, {secs, 0}};
  auto set = [&](const std::filesystem::path& p) {
    if (::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0)
      throw std::system_error(errno, std::generic_category(), "utimensat " + p.string());
  };
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
    for (const auto& e : std::filesystem::recursive_directory_iterator(path)) set(e.path());
  set(path);
}

// Hands the tree at path (links themselves, not their targets) to the user
// nobody, so that a child of inChild that became nobody can work in it.
// Only root may do this; elsewhere it does nothing.
inline void giveToNobody(const std::string& path) {
  const passwd* pw = ::getpwnam("nobody");
  if (::geteuid() != 0 || !pw) return;
  auto give = [&](const std::filesystem::path& p) {
    if (::lchown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0)
      throw std::system_error(errno, std::generic_category(), "lchown " + p.string());
  };
  give(path);
  for (const auto& e : std::filesystem::recursive_directory_iterator(path)) give(e.path());
}

}  // namespace sorvo::clean::testing
