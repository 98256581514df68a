#include "internal/clean/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/clean/model.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

HeldPath held(const std::string& path) { return HeldPath::resolve(path).value(); }

TEST(MoveToFolder, PicksTheFirstFreeName) {
  struct Case {
    const char* name;
    std::vector<std::string> taken;
    const char* want;
  } cases[] = {
      {"fresh.txt", {}, "fresh.txt"},           {"a.txt", {"a.txt", "a 2.txt"}, "a 3.txt"},
      {"notes", {"notes"}, "notes 2"},          {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar 2.gz"},
      {".profile", {".profile"}, " 2.profile"},  // the only dot starts the extension
  };
  for (const Case& c : cases) {
    TempDir tmp;
    std::string trash = tmp.dir(".Trash");
    for (const std::string& name : c.taken) tmp.file(".Trash/" + name, "old");
    std::string src = tmp.file(std::string("home/") + c.name, "new");
    auto dest = moveToFolder(held(src), trash);
    ASSERT_TRUE(dest) << c.name << ": " << dest.error().message();
    EXPECT_EQ(*dest, trash + "/" + c.want) << c.name;
    EXPECT_EQ(testing::slurp(*dest), "new");
    EXPECT_FALSE(fs::exists(src));
    for (const std::string& name : c.taken) EXPECT_EQ(testing::slurp(trash + "/" + name), "old");
  }
}

TEST(MoveToFolder, ADanglingLinkTakesItsName) {
  TempDir tmp;
  std::string trash = tmp.dir(".Trash");
  fs::create_symlink(tmp / "nowhere", trash + "/x.log");
  std::string src = tmp.file("x.log");
  EXPECT_EQ(moveToFolder(held(src), trash).value(), trash + "/x 2.log");
  EXPECT_TRUE(fs::is_symlink(trash + "/x.log"));
}

TEST(MoveToFolder, MovesFoldersWithTheirContents) {
  TempDir tmp;
  tmp.file("home/dir/inner/f", "data");
  auto dest = moveToFolder(held(tmp / "home/dir"), tmp / ".Trash");
  ASSERT_TRUE(dest);
  EXPECT_EQ(testing::slurp(*dest + "/inner/f"), "data");
}

TEST(MoveToFolder, CreatesAMissingTrashPrivately) {
  TempDir tmp;
  mode_t old = ::umask(022);
  std::string src = tmp.file("f");
  auto dest = moveToFolder(held(src), tmp / "a/b/.Trash");
  ::umask(old);
  ASSERT_TRUE(dest);
  for (const char* dir : {"a", "a/b", "a/b/.Trash"}) {
    struct stat st {};
    ASSERT_EQ(::stat((tmp / dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
}

TEST(MoveToFolder, AllNamesTakenFailsWithoutMoving) {
  TempDir tmp;
  std::string trash = tmp.dir(".Trash");
  tmp.file(".Trash/f.txt");
  for (int n = 2; n <= 999; ++n) tmp.file(".Trash/f " + std::to_string(n) + ".txt");
  std::string src = tmp.file("f.txt", "keep");
  auto dest = moveToFolder(held(src), trash);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error(), errTrash);
  EXPECT_EQ(testing::slurp(src), "keep");
}

TEST(MoveToFolder, FailuresWrapTheTrashErrorWithTheirCause) {
  TempDir tmp;
  std::string blocker = tmp.file("blocker");
  std::string src = tmp.file("f");
  struct Case {
    const char* what;
    std::string src, dir;
  } cases[] = {
      {"folder cannot be made", src, blocker + "/.Trash"},
      {"source is missing", tmp / "missing", tmp / ".Trash"},
  };
  for (const Case& c : cases) {
    auto dest = moveToFolder(held(c.src), c.dir);
    ASSERT_FALSE(dest) << c.what;
    EXPECT_TRUE(errors::Is(dest.error(), errTrash)) << c.what;
    EXPECT_TRUE(dest.error().message().starts_with("휴지통으로 이동할 수 없습니다: "))
        << dest.error().message();
    EXPECT_GT(dest.error().message().size(), errTrash.message().size() + 2) << c.what;
  }
  EXPECT_TRUE(fs::exists(src));
}

TEST(FinderReason, MapsTheTwoActionableFailures) {
  struct Case {
    const char* what;
    errors::Error err;
    const char* text;
    const char* reason;
  } cases[] = {
      {"no error", {}, "삭제 실패", "kept"},
      {"automation", errors::Wrap(errFinder, "osascript"), "Finder 제어 권한 없음", "automation"},
      {"cancelled", errors::Wrap(errCancelled, "-128"), "취소됨", "cancelled"},
      {"other", errors::New("boom"), "삭제 실패", "kept"},
  };
  for (const Case& c : cases) {
    Result r;
    r.setReason("kept");
    EXPECT_EQ(finderReason(c.err, r), c.text) << c.what;
    EXPECT_EQ(r.Reason, c.reason) << c.what;
  }
}

}  // namespace
}  // namespace sorvo::clean
