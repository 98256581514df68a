#include "internal/clean/fs/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

TEST(CleanPath, CanonicalForms) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},         {"/", "/"},         {"//", "/"},           {"/a/b/", "/a/b"},
      {"/a//b", "/a/b"}, {"/a/./b", "/a/b"}, {"/a/b/../c", "/a/c"}, {"/../a", "/a"},
      {"a/../..", ".."}, {"./a", "a"},       {"a/..", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanPath(c.in), c.want) << c.in;
}

TEST(JoinPath, SkipsEmptyPartsAndCleans) {
  EXPECT_EQ(joinPath({"/home/u", "Library", "Caches"}), "/home/u/Library/Caches");
  EXPECT_EQ(joinPath({"/", "/Library/x/"}), "/Library/x");
  EXPECT_EQ(joinPath({"", "a", "", "b"}), "a/b");
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath({"/root", "../etc"}), "/etc");
}

TEST(BaseAndDirName, EdgeForms) {
  EXPECT_EQ(baseName("/a/b.txt"), "b.txt");
  EXPECT_EQ(baseName("/a/b/"), "b");
  EXPECT_EQ(baseName("/"), "/");
  EXPECT_EQ(baseName(""), ".");
  EXPECT_EQ(dirName("/a/b"), "/a");
  EXPECT_EQ(dirName("/a"), "/");
  EXPECT_EQ(dirName("a"), ".");
}

TEST(AbsPath, RelativeAgainstWorkingFolder) {
  auto cwd = std::filesystem::current_path().string();
  EXPECT_EQ(absPath("x/../y").value(), cwd + "/y");
  EXPECT_EQ(absPath("/a/./b/").value(), "/a/b");
}

TEST(RealPath, ResolvesLinksAndFallsBackWhenMissing) {
  testing::TempDir tmp;
  std::string real = tmp.dir("real");
  std::filesystem::create_directory_symlink(real, tmp / "link");
  EXPECT_EQ(realPath(tmp / "link").value(), real);
  auto missing = realPath(tmp / "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(errors::IsErrno(missing.error(), ENOENT));
  EXPECT_EQ(resolvedPath(tmp / "link/"), real);
  EXPECT_EQ(resolvedPath(tmp / "none/../x/"), tmp / "x");
}

}  // namespace
}  // namespace sorvo::clean
