#include "internal/clean/mac/leftovers.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "internal/clean/engine.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/mac/mac_rules.h"
#include "internal/clean/mac/scan_fixture.h"

namespace sorvo::clean {
namespace {

using namespace std::chrono_literals;
using testing::names;
using testing::paths;
namespace fs = std::filesystem;

// Gives the open file size bytes of space on disk without writing them.
bool allocate(int fd, off_t size) {
#if defined(__APPLE__)
  fstore_t store{F_ALLOCATEALL, F_PEOFPOSMODE, 0, size, 0};
  return ::fcntl(fd, F_PREALLOCATE, &store) != -1 && ::ftruncate(fd, size) == 0;
#else
  return ::posix_fallocate(fd, 0, size) == 0;
#endif
}

class Leftovers : public testing::FakeHome {
 protected:
  // A folder under ~/Library holding one old file; returns its path.
  std::string folder(const std::string& rel, std::chrono::hours age = 24h * 30) {
    std::string p = home / ("Library/" + rel);
    file("Library/" + rel + "/data", 4096, age);
    testing::setTreeTime(p, now - age);
    return p;
  }
  std::string pref(const std::string& name) { return file("Library/Preferences/" + name); }

  std::vector<Item> scan() { return scanLeftovers(ctx()); }
};

TEST_F(Leftovers, OneItemPerRemovedApplicationWithAllItsPlaces) {
  std::string p = pref("com.foo.Bar.plist");
  std::string d = folder("Application Support/com.foo.Bar");
  file("Library/Saved Application State/com.foo.Bar.savedState/more", 40000);
  std::string s = folder("Saved Application State/com.foo.Bar.savedState");
  std::string byHost = file("Library/Preferences/ByHost/com.foo.Bar.0A1B2C3D-1111-2222-3333-444455556666.plist", 9000);
  auto items = scan();
  ASSERT_EQ(items.size(), 1u);
  const Item& it = items[0];
  EXPECT_EQ(it.Name, "Bar (foo)");
  EXPECT_EQ(it.Detail, "설정 2개 · 데이터 1개 · 창 상태 1개");
  EXPECT_TRUE(it.Checked);
  EXPECT_FALSE(it.Locked);
  EXPECT_EQ(paths(it), (std::vector<std::string>{d, p, byHost, s}));
  for (const Target& t : it.Paths) {
    EXPECT_EQ(t.Mode, ModeWhole);
    EXPECT_GT(t.Size, 0);
    EXPECT_EQ(t.Size, measure(t.Path).Bytes) << t.Path;  // each place its own size, however they were measured
  }
  EXPECT_EQ(it.Size, it.Paths[0].Size + it.Paths[1].Size + it.Paths[2].Size + it.Paths[3].Size);
  EXPECT_EQ(it.Files, 5);
  EXPECT_EQ(it.InUse, (std::vector<std::string>{"com.foo.Bar", "com.foo.Bar", "com.foo.Bar", "com.foo.Bar"}));
  EXPECT_EQ(it.Note, "");

  i18n::Set("en");
  EXPECT_EQ(scan()[0].Detail, "Settings: 2 · Data: 1 · Window State: 1");
}

TEST_F(Leftovers, KnownNamesAndGroupContainersByTheirCleanedIdentifier) {
  sys->FullDisk = true;
  pref("com.spotify.client.plist");
  std::string g = folder("Group Containers/ABCDE12345.group.com.acme.shared");
  folder("Containers/com.acme.Tool");
  auto items = scan();
  ASSERT_EQ(names(items), (std::vector<std::string>{"Acme", "Spotify", "Tool (acme)"}));  // by key
  EXPECT_EQ(items[0].InUse, (std::vector<std::string>{"com.acme.shared"}));
  EXPECT_EQ(paths(items[0]), (std::vector<std::string>{g}));
  EXPECT_EQ(items[0].Detail, "그룹 컨테이너 1개");
  EXPECT_EQ(items[2].Detail, "컨테이너 1개");
}

TEST_F(Leftovers, NothingThatMayStillBeInUseIsOffered) {
  sys->IDs = {"com.foo.NewApp"};
  sys->Names = {"Zapper"};
  sys->RunIDs = {"com.bar.App"};
  sys->RunNames = {"Bazzer"};
  sys->FullDisk = true;
  const char* keep[] = {
      "Preferences/com.foo.OldApp.plist",         // the vendor of an installed app
      "Preferences/com.foo.NewApp.helper.plist",  // a part of an installed app
      "Application Support/com.bar.App",          // a running app
      "Containers/com.bar.App.Extension",         // a part of a running app
      "Preferences/com.qux.Bazzer.plist",         // named like a running process
      "Preferences/com.other.Zapper.plist",       // named like an installed app
      "Application Support/io.sentry",            // shared frameworks
      "Preferences/io.sentry.session.plist",      //
      "Saved Application State/com.github.squirrel.Thing.savedState",
      "HTTPStorages/com.segment.analytics.cache",         //
      "Application Support/FooApp",                       // a product name no group claims
      "Application Support/MobileSync",                   // protected
      "Application Support/Knowledge",                    //
      "Application Support/com.apple.sharedfilelist",     // the system's
      "Group Containers/group.com.apple.notes",           //
      "Group Containers/ABCDE12345.com.apple.shared",     //
      "Containers/com.apple.Safari",                      //
      "Application Support/.com.hidden.App",              // hidden
      "Preferences/.com.hidden.App.plist",                //
      "Containers/0A1B2C3D-1111-2222-3333-444455556666",  // a bare UUID
      "Containers/nodots",                                //
      "Preferences/loginwindow.plist",                    // not an identifier
      "WebKit/notanid",                                   //
  };
  for (const char* rel : keep) file(std::string("Library/") + rel + (fs::path(rel).has_extension() ? "" : "/x"));
  fs::create_directories(home / "Library/Preferences/com.dir.App.plist");                   // not a regular file
  fs::create_symlink(home / "elsewhere", home / "Library/Preferences/com.link.App.plist");  // a link
  fs::create_symlink(home / "elsewhere", home / "Library/Application Support/com.link.App");
  EXPECT_EQ(names(scan()), std::vector<std::string>{});
}

TEST_F(Leftovers, ProductNamedFoldersJoinOnlyAMatchingGroup) {
  std::string p = pref("com.acme.Widgetry.plist");
  std::string byVendor = folder("Application Support/Acme");
  std::string byKey = folder("Application Support/WidgetryHelper");
  folder("Application Support/Acmeish");  // a four-letter vendor matches only exactly
  folder("Application Support/Widget");   // shorter than the key
  folder("Application Support/Spotify");  // no group
  folder("Application Support/Caches");   // a system support word
  folder("Application Support/cloudd");   // a daemon's
  auto items = scan();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "Widgetry (acme)");
  EXPECT_EQ(paths(items[0]), (std::vector<std::string>{p, byVendor, byKey}));
  EXPECT_EQ(items[0].Detail, "설정 1개 · 데이터 2개");
  EXPECT_EQ(items[0].InUse, (std::vector<std::string>{"com.acme.Widgetry"}));

  sys->Names = {"WidgetryHelper"};  // now installed under that name: it stays
  items = scan();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(paths(items[0]), (std::vector<std::string>{p, byVendor}));
}

TEST_F(Leftovers, AFolderNamedByTwoGroupsJoinsTheFirstInKeyOrder) {
  std::string tools = pref("com.other.Acmetools.plist");  // key acmetools
  std::string zebra = pref("com.acmet.Zebra.plist");      // key zebra, vendor word acmet
  std::string data = folder("Application Support/AcmetoolsData");
  auto items = scan();
  ASSERT_EQ(names(items), (std::vector<std::string>{"Acmetools (other)", "Zebra (acmet)"}));
  EXPECT_EQ(paths(items[0]), (std::vector<std::string>{tools, data}));
  EXPECT_EQ(paths(items[1]), (std::vector<std::string>{zebra}));
}

TEST_F(Leftovers, ContainersAreLockedWithoutFullDiskAccess) {
  sys->FullDisk = false;
  folder("Containers/com.sand.Boxed");
  std::string p = pref("com.mixed.App.plist");
  folder("Containers/com.mixed.App");
  folder("Group Containers/ABCDE12345.com.mixed.App");
  auto items = scan();
  ASSERT_EQ(names(items), (std::vector<std::string>{"Boxed (sand)", "Mixed"}));
  const Item& boxed = items[0];
  EXPECT_TRUE(boxed.Locked);
  EXPECT_TRUE(boxed.Paths.empty());
  EXPECT_EQ(boxed.Size, 0);
  EXPECT_EQ(boxed.Detail, "컨테이너 1개 (권한 필요)");
  EXPECT_EQ(boxed.Note, "전체 디스크 접근 권한이 필요합니다.");
  const Item& mixed = items[1];
  EXPECT_FALSE(mixed.Locked);
  EXPECT_EQ(paths(mixed), (std::vector<std::string>{p}));
  EXPECT_EQ(mixed.Note, "컨테이너 2개는 전체 디스크 접근 권한이 필요합니다.");
  EXPECT_EQ(mixed.Detail, "설정 1개 · 컨테이너 1개 · 그룹 컨테이너 1개");
  i18n::Set("en");
  EXPECT_EQ(scan()[0].Detail, "Containers: 1 (Permission Required)");
  i18n::Set("ko");

  // The engine never preselects a locked item.
  Category cat = runRule(ctx(), MacRules()[5]);
  ASSERT_EQ(cat.ID, "leftovers");
  ASSERT_EQ(cat.Items.size(), 2u);
  EXPECT_FALSE(cat.Items[1].Checked);  // sorted by size: the locked one is last
  EXPECT_TRUE(cat.Items[1].Locked);
}

TEST_F(Leftovers, CautionNotes) {
  folder("Application Support/com.a.Backed/Backups");
  folder("Application Support/com.b.Recent", 24h);
  folder("Application Support/com.c.Old");
  std::string big = home / "Library/Application Support/com.d.Big";
  fs::create_directories(big);
  {
    int fd = ::open((big + "/blob").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(allocate(fd, off_t{1} << 30));
    ::close(fd);
  }
  testing::setTreeTime(big, now - 24h * 30);
  folder("Application Support/com.e.Mixed/Backups", 1h);  // user data comes before recency
  folder("Containers/com.f.Locked");
  folder("Application Support/com.f.Locked", 24h);  // the caution replaces the container note
  sys->FullDisk = false;
  std::map<std::string, std::string> notes;
  for (const Item& it : scan()) notes[it.Name] = it.Note;
  EXPECT_EQ(notes, (std::map<std::string, std::string>{
                       {"Backed (a)", "자동 저장 또는 백업 데이터가 포함되어 있습니다."},
                       {"Recent (b)", "최근 7일 이내 사용 기록이 있습니다."},
                       {"Old (c)", ""},
                       {"Big (d)", "1GB 이상인 항목입니다."},
                       {"Mixed (e)", "자동 저장 또는 백업 데이터가 포함되어 있습니다."},
                       {"Locked (f)", "최근 7일 이내 사용 기록이 있습니다."},
                   }));
  i18n::Set("en");
  notes.clear();
  for (const Item& it : scan()) notes[it.Name] = it.Note;
  EXPECT_EQ(notes["Recent (b)"], "It has usage history within the last 7 days.");
}

TEST_F(Leftovers, GroupsOfTheSameDisplayNameBecomeOneItem) {
  std::string a = pref("com.dropbox.DropboxMacUpdate.plist");
  std::string b = folder("Application Support/com.getdropbox.dropbox");
  auto items = scan();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "Dropbox");
  EXPECT_EQ(paths(items[0]), (std::vector<std::string>{b, a}));  // key order: dropbox, dropboxmacupdate
  EXPECT_EQ(items[0].InUse, (std::vector<std::string>{"com.getdropbox.dropbox", "com.dropbox.DropboxMacUpdate"}));
  EXPECT_EQ(items[0].Detail, "설정 1개 · 데이터 1개");
  EXPECT_EQ(items[0].Size, items[0].Paths[0].Size + items[0].Paths[1].Size);
}

TEST(SortedGroups, ByteOrderOfKeys) {
  std::map<std::string, leftGroup> groups{{"b", {.key = "b"}}, {"B", {.key = "B"}}, {"a", {.key = "a"}}};
  std::vector<std::string> keys;
  for (const leftGroup* g : sortedGroups(groups)) keys.push_back(g->key);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b"}));
}

TEST(DescribeWhats, FixedOrderSkippingZeroCounts) {
  i18n::Set("ko");
  EXPECT_EQ(describeWhats({{"쿠키", 2}, {"데이터", 1}, {"설정", 0}, {"창 상태", 3}}),
            "데이터 1개 · 창 상태 3개 · 쿠키 2개");
  EXPECT_EQ(describeWhats({}), "");
}

}  // namespace
}  // namespace sorvo::clean
