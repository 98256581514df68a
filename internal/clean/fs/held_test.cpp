#include "internal/clean/fs/held.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "internal/clean/fs/list_dir.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

std::string contents(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(WriteAtomic, ReplacesTheEntryWholeAndLeavesNothingBehind) {
  TempDir t;
  t.dir("autostart");
  auto held = HeldPath::open(t / "autostart/entry.desktop");
  ASSERT_TRUE(held);
  ASSERT_FALSE(writeAtomic(*held, "one\n", 0644));
  ASSERT_FALSE(writeAtomic(*held, "two\n", 0644));
  EXPECT_EQ(contents(t / "autostart/entry.desktop"), "two\n");
  struct stat st {};
  ASSERT_EQ(::stat((t / "autostart/entry.desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  t.file("busy/entry.desktop/inside", "keep");  // a folder where the file should go
  auto busy = HeldPath::open(t / "busy/entry.desktop");
  ASSERT_TRUE(busy);
  EXPECT_TRUE(writeAtomic(*busy, "new", 0644));
  EXPECT_EQ(*listNames(t / "busy"), std::vector<std::string>{"entry.desktop"}) << "no temporary file is left";
  EXPECT_EQ(*listNames(t / "autostart"), std::vector<std::string>{"entry.desktop"});
}

TEST(WriteAtomic, ReplacesALinkNeverItsTarget) {
  TempDir t;
  const std::string outside = t.file("outside/keep.desktop", "keep\n");
  t.dir("autostart");
  ASSERT_EQ(::symlink(outside.c_str(), (t / "autostart/entry.desktop").c_str()), 0);
  auto held = HeldPath::open(t / "autostart/entry.desktop");
  ASSERT_TRUE(held);
  ASSERT_FALSE(writeAtomic(*held, "mine\n", 0644));
  EXPECT_EQ(contents(outside), "keep\n");
  struct stat st {};
  ASSERT_EQ(::lstat((t / "autostart/entry.desktop").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// The folder was held before it was swapped for a link: the write stays in
// the folder that was held, never reaching the link's target.
TEST(WriteAtomic, StaysInTheHeldFolderWhenItsPathBecomesALink) {
  TempDir t;
  t.dir("autostart");
  t.dir("outside");
  auto held = HeldPath::open(t / "autostart/entry.desktop");
  ASSERT_TRUE(held);
  ASSERT_EQ(::rename((t / "autostart").c_str(), (t / "moved").c_str()), 0);
  ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "autostart").c_str()), 0);
  ASSERT_FALSE(writeAtomic(*held, "mine\n", 0644));
  EXPECT_TRUE(listNames(t / "outside")->empty());
  EXPECT_EQ(contents(t / "moved/entry.desktop"), "mine\n");
}

}  // namespace
}  // namespace sorvo::clean
