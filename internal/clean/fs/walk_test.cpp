#include "internal/clean/fs/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "internal/clean/fs/test_support.h"

namespace sorvo::clean {
namespace {

using namespace fstest;

// The checks removal relies on, which a race test can only hit by chance:
// a folder is entered only when it is still the one its entry named.
errors::Error failureOf(errors::ErrorOr<int> fd) {
  if (!fd) return fd.error();
  close(*fd);
  return {};
}

// O_NOFOLLOW with O_DIRECTORY refuses a link with ELOOP or, on Linux, ENOTDIR.
bool isLinkRefusal(const errors::Error& err) {
  return errors::IsErrno(err, ELOOP) || errors::IsErrno(err, ENOTDIR);
}

TEST(FolderStack, EntersOnlyTheFolderThatWasSeen) {
  TempDir t = tempDir();
  makeDir(*t + "/a", 0755);
  makeDir(*t + "/a/sub", 0755);
  makeDir(*t + "/other", 0755);
  makeLink(*t + "/other", *t + "/a/link");
  struct stat a, sub, other;
  must(lstat((*t + "/a").c_str(), &a) == 0 && lstat((*t + "/a/sub").c_str(), &sub) == 0 &&
           lstat((*t + "/other").c_str(), &other) == 0,
       "lstat");

  EXPECT_TRUE(errors::Is(failureOf(openFolder(AT_FDCWD, *t + "/a", other)), errReplaced));
  EXPECT_TRUE(isLinkRefusal(failureOf(openFolder(AT_FDCWD, *t + "/a/link", other))));
  auto fd = openFolder(AT_FDCWD, *t + "/a", a);
  ASSERT_TRUE(fd.has_value());

  FolderStack stack;
  stack.push(*fd, idOf(a), *t + "/a");
  EXPECT_TRUE(errors::Is(stack.descend(Subfolder{"sub", idOf(other)}), errReplaced));
  EXPECT_TRUE(isLinkRefusal(stack.descend(Subfolder{"link", idOf(other)})));
  EXPECT_EQ(stack.size(), 1u);
  EXPECT_FALSE(stack.descend(Subfolder{"sub", idOf(sub)}));
  EXPECT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack.pathOf("x"), *t + "/a/sub/x");
}

}  // namespace
}  // namespace sorvo::clean
