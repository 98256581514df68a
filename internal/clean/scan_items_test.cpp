#include "internal/clean/scan_items.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internal/clean/test_support.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
namespace fs = std::filesystem;

class ScanItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("ko");
    ctx.Env = Env{.OS = OS::Darwin, .Home = home.path(), .Temp = home / "tmp", .Now = [this] { return now; }};
  }
  void running(std::vector<std::string> ids) { ctx.Running = std::make_shared<const Running>(NewRunning(ids, {})); }

  TempDir home;
  TimePoint now = std::chrono::system_clock::now();
  Ctx ctx;
};

TEST_F(ScanItemsTest, GlobMatchesWithinOneComponent) {
  for (const char* d : {"a/x1/cache2", "a/x2/cache2", "a/x3", "a/.hid/cache2", "a/-"}) home.dir(d);
  home.file("b/file");
  home.file("b/q*");
  home.file("b/qq");
  const std::string r = home.path();
  struct Case {
    std::string pattern;
    std::vector<std::string> want;
  } cases[] = {
      {r + "/a/*/cache2", {r + "/a/.hid/cache2", r + "/a/x1/cache2", r + "/a/x2/cache2"}},
      {r + "/*", {r + "/a", r + "/b"}},  // never crosses a slash
      {r + "/a/x?", {r + "/a/x1", r + "/a/x2", r + "/a/x3"}},
      {r + "/a/x[12]", {r + "/a/x1", r + "/a/x2"}},
      {r + "/a/x[!1]", {r + "/a/x2", r + "/a/x3"}},
      {r + "/a/x[2-9]", {r + "/a/x2", r + "/a/x3"}},
      {r + "/a/[x-]", {r + "/a/-"}},  // a dash before "]" is literal
      {r + "/b/q\\*", {r + "/b/q*"}},
      {r + "/b/q*", {r + "/b/q*", r + "/b/qq"}},
      {r + "//a//x1/", {r + "/a/x1"}},
      {r + "/a/x1", {r + "/a/x1"}},
      {r + "/a/missing", {}},
      {r + "/b/file/*", {}},  // a file has no entries
      {r + "/a/x[", {}},      // invalid patterns match nothing
      {r + "/a/x[]", {}},
      {r + "/a/x\\", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(glob(c.pattern), c.want) << c.pattern;
}

TEST_F(ScanItemsTest, ModeFor) {
  home.dir("d");
  home.file("f");
  fs::create_symlink(home / "d", home / "link");
  ASSERT_EQ(::mkfifo((home / "pipe").c_str(), 0600), 0);
  std::map<std::string, std::optional<Mode>> got;
  for (const DirEntry& e : ctx.list(home.path())) got[e.Name] = modeFor(e);
  EXPECT_EQ(got, (std::map<std::string, std::optional<Mode>>{
                     {"d", ModeContents}, {"f", ModeWhole}, {"link", std::nullopt}, {"pipe", std::nullopt}}));
}

TEST_F(ScanItemsTest, ListSortsAndCountsOnlyDenials) {
  home.file("dir/b");
  home.file("dir/a");
  home.file("dir/C");
  std::vector<std::string> names;
  for (const DirEntry& e : ctx.list(home / "dir")) names.push_back(e.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_TRUE(ctx.list(home / "missing").empty());
  EXPECT_TRUE(ctx.list(home / "dir/a").empty());  // not a folder
  EXPECT_EQ(ctx.denied, 0);

  home.dir("locked");
  home.file("open/locked/x");
  testing::giveToNobody(home.path());
  ASSERT_EQ(::chmod((home / "locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod((home / "open/locked").c_str(), 0), 0);
  std::string out = testing::inChild(
      [&] {
        size_t listed = ctx.list(home / "locked").size();
        auto item = ctx.pathItem("x", home / "open", ModeContents);  // holds nothing readable
        return std::to_string(listed) + " " + std::to_string(ctx.denied) + " " + (item ? "item" : "none");
      },
      true);
  EXPECT_EQ(out, "0 2 none");
}

TEST_F(ScanItemsTest, PathItem) {
  home.file("Library/Caches/app/data", std::string(5000, 'x'));
  auto item = ctx.pathItem("App", home / "Library/Caches/app", ModeContents);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Name, "App");
  EXPECT_EQ(item->Detail, "~/Library/Caches/app");
  EXPECT_TRUE(item->Checked);
  EXPECT_GT(item->Size, 0);
  EXPECT_EQ(item->Files, 1);
  ASSERT_EQ(item->Paths.size(), 1u);
  EXPECT_EQ(item->Paths[0].Path, home / "Library/Caches/app");
  EXPECT_EQ(item->Paths[0].Size, item->Size);
  EXPECT_EQ(item->Paths[0].Mode, ModeContents);
  EXPECT_NE(item->newest, TimePoint{});

  home.dir("Library/Caches/empty");
  EXPECT_FALSE(ctx.pathItem("Empty", home / "Library/Caches/empty", ModeContents));
  EXPECT_FALSE(ctx.pathItem("Missing", home / "missing", ModeWhole));
}

TEST_F(ScanItemsTest, TempItemOffersOnlyOwnEntriesOlderThanThreeDays) {
  auto make = [&](const std::string& name, std::chrono::hours age) {
    std::string p = home.file("tmp/" + name, std::string(4096, 'x'));
    testing::setTreeTime(p, now - age);
    return p;
  };
  std::string old = make("old.txt", 73h);
  make("young.txt", 71h);
  make(".hidden", 100h);
  make("com.apple.launchd.x", 100h);
  home.file("tmp/folder/inner", "data");
  testing::setTreeTime(home / "tmp/folder", now - 100h);
  home.file("tmp/mixed/old", "data");
  testing::setTreeTime(home / "tmp/mixed", now - 100h);
  testing::setTreeTime(home.file("tmp/mixed/new", "data"), now - 1h);  // the newest entry decides
  home.dir("tmp/TemporaryItems/x");
  testing::setTreeTime(home / "tmp/TemporaryItems", now - 100h);

  auto item = tempItem(ctx, home / "tmp", "임시 파일");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Name, "임시 파일 2개");
  EXPECT_EQ(item->Detail, "~/tmp");
  EXPECT_TRUE(item->Checked);
  ASSERT_EQ(item->Paths.size(), 2u);
  EXPECT_EQ(item->Paths[0].Path, home / "tmp/folder");
  EXPECT_EQ(item->Paths[1].Path, old);
  for (const Target& t : item->Paths) {
    EXPECT_EQ(t.Mode, ModeWhole);
    EXPECT_EQ(t.OlderThan, 72h);
    EXPECT_GT(t.Size, 0);
  }
  EXPECT_EQ(item->Size, item->Paths[0].Size + item->Paths[1].Size);

  i18n::Set("en");
  auto items = scanTemp(ctx);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "Temporary Files: 2");
  i18n::Set("ko");

  Ctx fresh;
  fresh.Env = Env{.Home = home.path(), .Now = [this] { return now - 100h; }};
  EXPECT_FALSE(tempItem(fresh, home / "tmp", "임시 파일"));  // nothing is old yet
  fresh.Env.Temp.clear();
  EXPECT_TRUE(scanTemp(fresh).empty());
}

TEST_F(ScanItemsTest, TempItemSkipsEntriesOfOtherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  std::string p = home.file("tmp/foreign", "data");
  testing::setTreeTime(p, now - 100h);
  ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(tempItem(ctx, home / "tmp", "임시 파일"));
}

TEST_F(ScanItemsTest, BrowserSetOneItemPerBrowserWithDistinctFolders) {
  home.file("Library/Caches/Br/data", std::string(3000, 'x'));
  home.file("Library/Application Support/Br/Default/Code Cache/js", "code");
  home.file("Library/Application Support/Br/Profile 1/Code Cache/js", "code");
  home.dir("Library/Application Support/Br/Profile 2/Code Cache");  // empty: no target
  home.file("Library/Application Support/Br/GrShaderCache");        // a file: no target
  home.dir("Library/Caches/Other");
  std::vector<Browser> table{
      {"Br",
       {"com.br.Browser", "br"},
       chromiumSet({"Library/Caches/Br", "Library/Caches/Br"}, "Library/Application Support/Br")},
      {"Other", {"other"}, {"Library/Caches/Other", "Library/Caches/Missing/*"}},
  };
  running({"com.br.Browser"});
  auto resolve = [&](const std::string& p) { return home / p; };
  auto items = scanBrowserSet(ctx, table, resolve);
  ASSERT_EQ(items.size(), 1u);
  const Item& br = items[0];
  EXPECT_EQ(br.Name, "Br");
  EXPECT_TRUE(br.Checked);
  EXPECT_TRUE(br.Running);
  EXPECT_EQ(br.Note, "실행 중인 앱입니다. 정리 후 앱을 다시 시작하세요.");
  ASSERT_EQ(br.Paths.size(), 3u);
  EXPECT_EQ(br.Paths[0].Path, home / "Library/Caches/Br");
  EXPECT_EQ(br.Paths[1].Path, home / "Library/Application Support/Br/Default/Code Cache");
  EXPECT_EQ(br.Paths[2].Path, home / "Library/Application Support/Br/Profile 1/Code Cache");
  for (const Target& t : br.Paths) EXPECT_EQ(t.Mode, ModeContents);
  EXPECT_EQ(br.Size, br.Paths[0].Size + br.Paths[1].Size + br.Paths[2].Size);
  EXPECT_EQ(br.Files, 3);
  EXPECT_EQ(br.Detail, "~/Library/Caches/Br 외 2곳");
  EXPECT_EQ(ctx.denied, 0);
}

TEST_F(ScanItemsTest, BrowserSetLocksDeniedBrowsersWithoutFullDiskAccess) {
  home.dir("Library/Caches/com.apple.Safari");
  home.file("Library/Caches/com.apple.Safari/inner", "data");
  testing::giveToNobody(home.path());
  ASSERT_EQ(::chmod((home / "Library/Caches/com.apple.Safari").c_str(), 0), 0);
  std::vector<Browser> table{{"Safari", {"com.apple.Safari"}, {"Library/Caches/com.apple.Safari"}}};
  auto scan = [&](bool fullDisk) {
    return testing::inChild(
        [&] {
          ctx.FullDisk = fullDisk;
          std::string out;
          for (const Item& it : scanBrowserSet(ctx, table, [&](const std::string& p) { return home / p; }))
            out += it.Name + "|" + it.Detail + "|" + it.Note + "|" + (it.Locked ? "locked" : "") +
                   (it.Checked ? "checked" : "") + "|" + std::to_string(it.Paths.size());
          return std::to_string(ctx.denied) + ":" + out;
        },
        true);
  };
  EXPECT_EQ(scan(false), "1:Safari|권한 필요|전체 디스크 접근 권한이 필요합니다.|locked|0");
  EXPECT_EQ(scan(true), "1:");  // with access, a denial is only counted
}

TEST_F(ScanItemsTest, HasUserDataLooksOneLevelDown) {
  home.dir("a/Backups");
  home.file("b/sub/MyProject.dat");
  home.file("c/sub/deeper/autosave");
  home.file("d/archive.zip");
  home.dir("e/plain");
  home.dir("target/Backup");
  fs::create_symlink(home / "target", home / "e/link");
  EXPECT_TRUE(hasUserData(home / "a"));
  EXPECT_TRUE(hasUserData(home / "b"));
  EXPECT_FALSE(hasUserData(home / "c"));  // two levels down
  EXPECT_TRUE(hasUserData(home / "d"));
  EXPECT_FALSE(hasUserData(home / "e"));  // a link is not followed
  EXPECT_FALSE(hasUserData(home / "missing"));
  EXPECT_FALSE(hasUserData(home / "d/archive.zip"));  // a file has no entries
}

}  // namespace
}  // namespace sorvo::clean
