#include "internal/clean/fake_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(FakeSystem, TrashMovesIntoHomeTrashAndRecordsIt) {
  TempDir home;
  FakeSystem sys;
  sys.Home = home.path();
  std::string a = home.file("a.txt");
  home.file(".Trash/a.txt");
  EXPECT_FALSE(sys.Trash(a));
  EXPECT_EQ(sys.trashedTo, std::vector<std::string>{home / ".Trash/a 2.txt"});
  EXPECT_FALSE(fs::exists(a));

  EXPECT_TRUE(errors::Is(sys.Trash(home / "gone"), errTrash));
  EXPECT_EQ(sys.trashedTo.size(), 1u);

  sys.TrashErr = errors::Wrap(errTrash, "denied");
  std::string b = home.file("b.txt");
  EXPECT_EQ(sys.Trash(b), sys.TrashErr);
  EXPECT_TRUE(fs::exists(b));
}

}  // namespace
}  // namespace sorvo::clean
