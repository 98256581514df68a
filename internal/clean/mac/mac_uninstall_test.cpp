#include "internal/clean/mac/mac_uninstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "internal/clean/engine.h"
#include "internal/clean/mac/scan_fixture.h"

namespace sorvo::clean {
namespace {

using testing::exists;
using testing::TempDir;

class Uninstaller : public testing::FakeHome {
 protected:
  void SetUp() override {
    FakeHome::SetUp();
    sys->FullDisk = true;
  }
  std::shared_ptr<Engine> eng() {
    if (!eng_) eng_ = NewWith(sys, {}, env);
    return eng_;
  }
  // An application bundle at rel (below the home) with an Info.plist.
  std::string bundle(const std::string& rel, const std::string& id, const std::string& display = "") {
    std::string dict = "<key>CFBundleIdentifier</key><string>" + id + "</string>";
    if (!display.empty()) dict += "<key>CFBundleDisplayName</key><string>" + display + "</string>";
    home.file(rel + "/Contents/Info.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + dict + "</dict></plist>");
    file(rel + "/Contents/MacOS/main", 8192);
    return home / rel;
  }
  std::string app(const std::string& name, const std::string& id) { return bundle("Applications/" + name + ".app", id); }
  std::string lib(const std::string& rel, size_t bytes = 4096) { return file("Library/" + rel, bytes); }
  std::string libDir(const std::string& rel) { return file("Library/" + rel + "/data", 4096), home / ("Library/" + rel); }

  UninstallReport scan() { return eng()->ScanUninstall(); }
  static const UApp* named(const UninstallReport& r, const std::string& name) {
    for (const UApp& a : r.Apps)
      if (a.Name == name) return &a;
    return nullptr;
  }
  static std::vector<std::string> leftovers(const UApp* a) {
    std::vector<std::string> out;
    if (a)
      for (const Target& t : a->Leftovers) out.push_back(t.Path);
    return out;
  }
  std::string trashed(const std::string& name) { return home / (".Trash/" + name); }

 private:
  std::shared_ptr<Engine> eng_;
};

TEST_F(Uninstaller, FindsBundlesInTheAppFoldersAndOnePlainFolderDown) {
  const std::string extra = home.dir("More Apps");
  env.Apps.push_back(extra);
  app("Alpha", "com.maker.alpha");
  bundle("Applications/Tools/Beta.app", "com.maker.beta");
  bundle("Applications/Utilities/Gamma.app", "com.maker.gamma");      // the system's utilities
  bundle("Applications/Some.Folder/Delta.app", "com.maker.delta");    // not a plain folder
  bundle("Applications/Tools/Deeper/Eps.app", "com.maker.eps");       // two levels down
  bundle("Applications/.Hidden.app", "com.maker.hidden");
  home.file("Applications/File.app", "not a folder");
  std::filesystem::create_directory_symlink(home / "Applications/Alpha.app", home / "Applications/Linked.app");
  bundle("More Apps/Zeta.app", "com.maker.zeta");
  bundle("More Apps/Alpha Copy.app", "COM.maker.Alpha");  // the first bundle of an identifier wins

  EXPECT_EQ(macApps(env.Apps),
            (std::vector<std::string>{home / "Applications/Alpha.app", home / "Applications/Tools/Beta.app",
                                      extra + "/Alpha Copy.app", extra + "/Zeta.app"}));
  const UninstallReport r = scan();
  std::vector<std::string> listed;
  for (const UApp& a : r.Apps) listed.push_back(a.Path);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{home / "Applications/Alpha.app", home / "Applications/Tools/Beta.app",
                                              extra + "/Zeta.app"}));
}

TEST_F(Uninstaller, ReadsTheIdentifierAndNameAndRefusesAppleAndItself) {
  struct Case {
    const char* id;
    const char* display;
    bool listed;
    const char* name;
  } cases[] = {
      {"com.maker.viewer", "Viewer Pro", true, "Viewer Pro"},
      {"com.maker.viewer", "", true, "Bundle"},
      {"com.apple.Safari", "", false, ""},
      {"KR.Sorvo.App", "", false, ""},
      {"notanidentifier", "", false, ""},
      {"", "", false, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "Bundle.app";
    std::string dict = std::string("<key>CFBundleIdentifier</key><string>") + c.id + "</string>";
    if (*c.display) dict += std::string("<key>CFBundleDisplayName</key><string>") + c.display + "</string>";
    dir.file("Bundle.app/Contents/Info.plist", "<plist><dict>" + dict + "</dict></plist>");
    auto got = readMacApp(path);
    ASSERT_EQ(got.has_value(), c.listed) << c.id;
    if (got) {
      EXPECT_EQ(got->id, c.id);
      EXPECT_EQ(got->name, c.name);
    }
  }
  TempDir none;
  EXPECT_FALSE(readMacApp(none.dir("Bare.app")));
}

TEST_F(Uninstaller, LeftoversByIdentifierAndByAUniqueSpecificName) {
  app("PhotoMagic", "com.maker.photomagic");
  const std::string cache = libDir("Caches/com.maker.photomagic");
  const std::string prefs = lib("Preferences/com.maker.photomagic.plist", 1024);
  libDir("Preferences/com.maker.photomagic");  // only files count there
  const std::string byHost = lib("Preferences/ByHost/com.maker.photomagic.12345678-1234-1234-1234-123456789ABC.plist");
  const std::string support = libDir("Application Support/PhotoMagic");
  const std::string logs = libDir("Logs/Photo Magic");
  libDir("Containers/PhotoMagic");  // names are not specific enough in containers
  const std::string state = libDir("Saved Application State/com.maker.photomagic.savedState");
  const std::string group = libDir("Group Containers/ABCDE12345.com.maker.photomagic");
  const std::string agent = lib("LaunchAgents/com.maker.photomagic.agent.plist");
  libDir("Caches/com.maker.photomagicpro");  // another identifier, not a longer one
  lib("Application Support/PhotoMagic.txt");  // a file is never matched by name
  libDir("Caches/com.apple.photomagic");
  std::filesystem::create_directory_symlink(cache, home / "Library/Caches/PhotoMagic");

  const UninstallReport r = scan();
  const UApp* a = named(r, "PhotoMagic");
  ASSERT_TRUE(a);
  EXPECT_EQ(leftovers(a), (std::vector<std::string>{support, cache, logs, prefs, byHost, group, state, agent}));
  int64_t sum = 0;
  for (const Target& t : a->Leftovers) sum += t.Size;
  EXPECT_EQ(a->LeftSize, sum);
  EXPECT_GT(a->AppSize, 0);
  EXPECT_EQ(a->Size, a->AppSize + a->LeftSize);
  EXPECT_EQ(a->Note, "앱 컨테이너가 포함되어 있습니다. 앱에 저장한 자료(문서, 가상 머신 등)도 함께 삭제됩니다.");
  EXPECT_FALSE(a->Running);
}

TEST_F(Uninstaller, NamesThatAreSharedShortOrGenericMatchNothing) {
  // Sync and SYNC normalise alike: neither may take a folder named so.
  app("Sync", "com.one.sync");
  bundle("Applications/SYNC.app", "com.two.syncer");
  app("Dock", "com.maker.dockapp");    // a system folder word
  app("Helper", "com.maker.helpapp");  // a generic word
  app("Pix", "com.maker.pix");         // too short
  for (const char* rel : {"Application Support/Sync", "Application Support/Dock", "Caches/Helper", "Logs/Pix"})
    libDir(rel);
  const std::string own = libDir("Caches/com.one.sync");

  const UninstallReport r = scan();
  EXPECT_EQ(leftovers(named(r, "Sync")), std::vector<std::string>{own});
  for (const char* name : {"SYNC", "Dock", "Helper", "Pix"}) EXPECT_EQ(leftovers(named(r, name)), std::vector<std::string>{}) << name;
}

TEST_F(Uninstaller, ALongerIdentifierIsAnotherAppsWhenInstalledOutsideTheBundle) {
  app("Tool", "com.maker.tool");
  bundle("Applications/Tool.app/Contents/Library/LoginItems/Helper.app", "com.maker.tool.helper");
  const std::string agent = libDir("Caches/com.maker.tool.agent");
  const std::string helper = libDir("Caches/com.maker.tool.helper");
  libDir("Caches/com.maker.tool.worker.jobs");
  auto ids = [&] {
    std::vector<std::string> names;
    for (const std::string& p : leftovers(named(scan(), "Tool"))) names.push_back(baseName(p));
    return names;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"com.maker.tool.agent", "com.maker.tool.helper", "com.maker.tool.worker.jobs"}));

  // Installed apps of their own, one nested in the bundle (so still the tool's).
  sys->IDs = {"com.maker.tool.agent", "com.maker.tool.helper", "com.maker.tool.worker"};
  EXPECT_EQ(ids(), std::vector<std::string>{"com.maker.tool.helper"});
}

TEST_F(Uninstaller, NestedIdentifiersStopAtLinksAndSixFoldersDown) {
  const std::string tool = app("Tool", "com.maker.tool");
  bundle("Applications/Tool.app/Contents/PlugIns/Share.appex", "com.maker.tool.share");
  home.file("Applications/Tool.app/Contents/Frameworks/Kit.framework/Resources/Info.plist",
            "<plist><dict><key>CFBundleIdentifier</key><string>COM.Maker.Kit</string></dict></plist>");
  bundle("Applications/Tool.app/Contents/a/b/c/d/e/Deep.xpc", "com.maker.tool.deep");       // sixth level
  bundle("Applications/Tool.app/Contents/a/b/c/d/e/f/Deeper.xpc", "com.maker.tool.deeper");  // seventh
  bundle("Elsewhere/Other.app", "com.maker.other");
  std::filesystem::create_directory_symlink(home / "Elsewhere", home / "Applications/Tool.app/Contents/Linked");
  EXPECT_EQ(appBundleIDs(tool), (std::set<std::string>{"com.maker.kit", "com.maker.tool.deep", "com.maker.tool.share"}));
}

TEST_F(Uninstaller, ContainersWithoutFullDiskAccessAreListedUnmeasured) {
  sys->FullDisk = false;
  app("Writer", "com.maker.writer");
  const std::string box = libDir("Containers/com.maker.writer");
  const std::string cache = libDir("Caches/com.maker.writer");
  const UninstallReport r = scan();
  const UApp* a = named(r, "Writer");
  ASSERT_TRUE(a);
  ASSERT_EQ(leftovers(a), (std::vector<std::string>{cache, box}));
  EXPECT_GT(a->Leftovers[0].Size, 0);
  EXPECT_EQ(a->Leftovers[1].Size, 0);
  EXPECT_FALSE(a->Note.empty());
}

TEST_F(Uninstaller, RunningAppsAndLastUse) {
  app("Player", "com.maker.player");
  app("Editor", "com.maker.editor");
  libDir("Containers/com.maker.player");
  sys->RunIDs = {"com.maker.player"};
  const TimePoint used = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1};
  sys->Used["Editor.app"] = used;
  const UninstallReport r = scan();
  const UApp* player = named(r, "Player");
  ASSERT_TRUE(player);
  EXPECT_TRUE(player->Running);
  EXPECT_EQ(player->Note, "실행 중인 앱입니다. 앱을 종료한 후 삭제하세요.") << "the running note wins";
  EXPECT_EQ(player->LastUsed, 0);
  EXPECT_EQ(named(r, "Editor")->LastUsed, std::chrono::duration_cast<std::chrono::seconds>(used.time_since_epoch()).count());
}

TEST_F(Uninstaller, ReportIsSortedLargestFirstAndNumbered) {
  app("Small", "com.maker.small");
  app("Large", "com.maker.large");
  libDir("Caches/com.maker.large");
  lib("Caches/com.maker.large/more", 1 << 20);
  const UninstallReport r = scan();
  ASSERT_EQ(r.Apps.size(), 2u);
  EXPECT_EQ(r.Apps[0].Name, "Large");
  EXPECT_EQ(r.Apps[0].ID, "u/0");
  EXPECT_EQ(r.Apps[1].ID, "u/1");
  EXPECT_EQ(r.Total, r.Apps[0].Size + r.Apps[1].Size);
  EXPECT_GT(r.ID, 0);
  EXPECT_LT(r.ID, scan().ID);
}

TEST_F(Uninstaller, RemovesTheBundleThenItsLeftoversToTheTrash) {
  app("Tool", "com.maker.tool");
  const std::string cache = libDir("Caches/com.maker.tool");
  const std::string prefs = lib("Preferences/com.maker.tool.plist");
  const std::string gone = libDir("Logs/com.maker.tool");
  const std::string keep = libDir("Caches/com.maker.toolbox");
  const UninstallReport r = scan();
  const UApp* a = named(r, "Tool");
  ASSERT_TRUE(a);
  std::filesystem::remove_all(gone);  // the user removed it meanwhile

  const UninstallResult res = eng()->RemoveUninstall(r, {a->ID});
  EXPECT_EQ(res.Removed, std::vector<std::string>{"Tool"});
  EXPECT_TRUE(res.Failed.empty());
  EXPECT_EQ(res.Reason, "");
  EXPECT_EQ(res.Bytes, a->AppSize + a->Leftovers[0].Size + a->Leftovers[2].Size);
  for (const char* name : {"Tool.app", "com.maker.tool", "com.maker.tool.plist"}) EXPECT_TRUE(exists(trashed(name))) << name;
  EXPECT_FALSE(exists(cache));
  EXPECT_FALSE(exists(prefs));
  EXPECT_TRUE(exists(keep));
  EXPECT_FALSE(exists(trashed("com.maker.tool 2"))) << "the vanished log folder is not reported";
}

// What went is what counts: a leftover folder a link replaced after the scan
// frees the link's own bytes, and its destination stays.
TEST_F(Uninstaller, ALeftoverALinkReplacedFreesOnlyTheLink) {
  app("Tool", "com.maker.tool");
  const std::string cache = libDir("Caches/com.maker.tool");
  file("Library/Caches/com.maker.tool/big", 1 << 20);
  const UninstallReport r = scan();
  const std::string moved = home / "Elsewhere";
  std::filesystem::rename(cache, moved);
  std::filesystem::create_directory_symlink(moved, cache);
  struct stat link {};
  ASSERT_EQ(::lstat(cache.c_str(), &link), 0);

  const UninstallResult res = eng()->RemoveUninstall(r, {r.Apps[0].ID});
  EXPECT_EQ(res.Removed, std::vector<std::string>{"Tool"});
  EXPECT_EQ(res.Bytes, r.Apps[0].AppSize + static_cast<int64_t>(link.st_blocks) * 512);
  EXPECT_TRUE(exists(moved + "/big"));
}

TEST_F(Uninstaller, RefusesRunningChangedAndMisplacedBundles) {
  app("Running", "com.maker.running");
  app("Forged", "com.maker.forged");
  app("Moved", "com.maker.moved");
  app("Placed", "com.maker.placed");
  for (const char* id : {"running", "forged", "moved", "placed"}) libDir(std::string("Caches/com.maker.") + id);
  UninstallReport r = scan();
  sys->RunIDs = {"com.maker.running"};
  home.file("Applications/Forged.app/Contents/Info.plist",
            "<plist><dict><key>CFBundleIdentifier</key><string>com.evil.other</string></dict></plist>");
  std::filesystem::rename(home / "Applications/Moved.app", home / "Moved.app");
  std::filesystem::create_directories(home / "Elsewhere/Deep");
  std::filesystem::rename(home / "Applications/Placed.app", home / "Elsewhere/Deep/Placed.app");
  for (UApp& a : r.Apps)
    if (a.Name == "Placed") a.Path = home / "Elsewhere/Deep/Placed.app";

  std::vector<std::string> ids;
  for (const UApp& a : r.Apps) ids.push_back(a.ID);
  const UninstallResult res = eng()->RemoveUninstall(r, ids);
  EXPECT_TRUE(res.Removed.empty());
  std::map<std::string, std::string> reasons;
  for (const Skip& s : res.Failed) reasons[s.Name] = s.Reason;
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{{"Running", "실행 중"},
                                                         {"Forged", "검사 후 변경됨"},
                                                         {"Moved", "삭제 실패"},
                                                         {"Placed", "보호된 위치"}}));
  EXPECT_FALSE(exists(home / ".Trash"));
  for (const char* id : {"running", "forged", "moved", "placed"})
    EXPECT_TRUE(exists(home / (std::string("Library/Caches/com.maker.") + id)));
}

TEST_F(Uninstaller, AFinderRefusalOrCancelStopsTheRest) {
  for (const char* name : {"One", "Two", "Three"}) app(name, std::string("com.maker.") + name);
  const UninstallReport r = scan();
  std::vector<std::string> ids;
  for (const UApp& a : r.Apps) ids.push_back(a.ID);
  for (const auto& [err, why, text] : {std::tuple{errCancelled, "cancelled", "취소됨"},
                                       std::tuple{errFinder, "automation", "Finder 제어 권한 없음"}}) {
    sys->RemoveErr = err;
    const UninstallResult res = eng()->RemoveUninstall(r, ids);
    EXPECT_EQ(res.Reason, why);
    ASSERT_EQ(res.Failed.size(), 1u) << why;
    EXPECT_EQ(res.Failed[0].Name, r.Apps[0].Name);
    EXPECT_EQ(res.Failed[0].Reason, text);
    EXPECT_TRUE(res.Removed.empty());
  }
}

TEST_F(Uninstaller, LeftoversThatCannotMoveAreCountedOnceAndTheAppStillCounts) {
  app("Tool", "com.maker.tool");
  libDir("Caches/com.maker.tool");
  lib("Preferences/com.maker.tool.plist");
  UninstallReport r = scan();
  // One leftover the removal may not take: deeper than its folder.
  r.Apps[0].Leftovers.push_back(Target{.Path = libDir("Caches/com.maker.tool.old/inner")});
  sys->TrashErr = errTrash;
  const UninstallResult res = eng()->RemoveUninstall(r, {"u/0"});
  EXPECT_EQ(res.Removed, std::vector<std::string>{"Tool"});
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Reason, "잔여 파일 3개 이동 실패");
  EXPECT_EQ(res.Failed[0].Path, "");
  EXPECT_EQ(res.Bytes, r.Apps[0].AppSize);
  EXPECT_TRUE(exists(trashed("Tool.app")));
}

TEST_F(Uninstaller, TwoRemovalsOfOneReportAtOnceRemoveTheAppOnce) {
  app("Tool", "com.maker.tool");
  libDir("Caches/com.maker.tool");
  const UninstallReport r = scan();
  UninstallResult first, second;
  {
    std::jthread a([&] { first = eng()->RemoveUninstall(r, {"u/0"}); });
    std::jthread b([&] { second = eng()->RemoveUninstall(r, {"u/0"}); });
  }
  EXPECT_EQ(first.Removed.size() + second.Removed.size(), 1u);
  EXPECT_EQ(first.Bytes + second.Bytes, r.Apps[0].Size);
  EXPECT_EQ(first.Failed.size() + second.Failed.size(), 1u) << "the later one finds the bundle gone";
}

TEST_F(Uninstaller, ALeftoverIsConfirmedOnlyDirectlyInsideItsFolder) {
  UApp a;
  for (const char* rel : {"Library/Caches/x", "Library/Preferences/ByHost/y.plist", "Library/Caches/x/inner", "x"})
    a.Leftovers.push_back(Target{.Path = home / rel});
  EXPECT_TRUE(leftoverOf(env, a, home / "Library/Caches/x"));
  EXPECT_TRUE(leftoverOf(env, a, home / "Library/Preferences/ByHost/y.plist"));
  EXPECT_FALSE(leftoverOf(env, a, home / "Library/Caches/x/inner"));
  EXPECT_FALSE(leftoverOf(env, a, home / "x"));
  EXPECT_FALSE(leftoverOf(env, a, home / "Library/Caches/unlisted"));
}

}  // namespace
}  // namespace sorvo::clean
