#pragma once
// File-system helpers for the engine's tests: fixtures that must succeed, and
// running a piece of a test in a child process, as the unprivileged user
// nobody where root would never be denied anything.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "internal/clean/test_support.h"
#include "internal/proc/proc.h"

namespace sorvo::clean {

namespace fstest {

// Stops the test program when the machine cannot build a fixture: what
// follows would test nothing.
inline void must(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "test setup failed: %s: %s\n", what.c_str(), std::strerror(errno));
  std::abort();
}

// A fresh folder under the temporary folder, removed with everything below it
// when the last copy of the handle goes.
using TempDir = std::shared_ptr<const std::string>;

inline TempDir tempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/sorvo-walk-XXXXXX";
  must(mkdtemp(path.data()) != nullptr, path);
  // Open to all, as /tmp is, so that the unprivileged user of the permission
  // tests can build its trees inside.
  must(chmod(path.c_str(), 01777) == 0, path);
  return TempDir(new std::string(path), [](const std::string* p) {
    // rm copes with any depth; chmod first so that folders a test locked go too.
    (void)proc::Run(proc::Command{"/bin/chmod", {"-R", "u+rwx", *p}});
    (void)proc::Run(proc::Command{"/bin/rm", {"-rf", *p}});
    delete p;
  });
}

inline void writeFile(const std::string& path, size_t bytes) {
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  must(fd >= 0, path);
  std::string data(bytes, 'x');
  must(write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()), path);
  close(fd);
}

inline void makeDir(const std::string& path, mode_t mode) { must(mkdir(path.c_str(), mode) == 0, path); }

inline void makeLink(const std::string& target, const std::string& path) {
  must(symlink(target.c_str(), path.c_str()) == 0, path);
}

using testing::exists;

// Runs fn in a forked child, as nobody with dropToNobody (see test_support.h).
inline std::string inChild(const std::function<std::string()>& fn, bool dropToNobody) {
  return testing::inChild(fn, dropToNobody);
}

}  // namespace fstest

}  // namespace sorvo::clean
