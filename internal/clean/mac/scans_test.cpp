#include <sys/stat.h>

#include <filesystem>

#include "internal/clean/guard.h"
#include "internal/clean/mac/mac_rules.h"
#include "internal/clean/mac/scan_fixture.h"

namespace sorvo::clean {
namespace {

using namespace std::chrono_literals;
using testing::names;
using testing::paths;
namespace fs = std::filesystem;

class MacScans : public testing::FakeHome {};

const Item* find(const std::vector<Item>& items, const std::string& name) {
  for (const Item& it : items)
    if (it.Name == name) return &it;
  return nullptr;
}

std::string launchPlist(const std::string& program) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Program</key><string>" +
         program + "</string></dict></plist>\n";
}

TEST(MacRulesTable, EightRulesInDisplayOrder) {
  struct Want {
    const char *id, *name, *icon;
    Action action;
    bool on, first;
  } want[] = {
      {"app-cache", "앱 캐시", "box", Action::Delete, true, false},
      {"browser", "브라우저 캐시", "globe", Action::Delete, true, false},
      {"logs", "로그 및 오류 보고서", "doc", Action::Delete, true, false},
      {"temp", "임시 파일", "clock", Action::Delete, true, false},
      {"dev", "개발 도구 캐시", "wrench", Action::Delete, true, false},
      {"leftovers", "삭제된 프로그램의 잔여 파일", "ghost", Action::Trash, true, false},
      {"broken", "손상된 항목", "unlink", Action::Trash, true, false},
      {"trash", "휴지통 비우기", "trash", Action::Delete, false, true},
  };
  std::vector<Rule> rules = MacRules();
  ASSERT_EQ(rules.size(), std::size(want));
  for (size_t i = 0; i < rules.size(); ++i) {
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(rules[i].ID, want[i].id);
    EXPECT_EQ(rules[i].Name, want[i].name);
    EXPECT_FALSE(rules[i].Desc.empty());
    EXPECT_EQ(rules[i].Icon, want[i].icon);
    EXPECT_EQ(rules[i].Action, want[i].action);
    EXPECT_EQ(rules[i].DefaultOn, want[i].on);
    EXPECT_EQ(rules[i].First, want[i].first);
    EXPECT_TRUE(rules[i].Scan);
  }
}

TEST_F(MacScans, AppCacheLeavesSystemBrowserDeveloperAndOwnCachesAlone) {
  for (const char* kept : {"com.apple.Safari", "cloudd", "Homebrew", "Google", "Firefox", "kr.sorvo.app", "CloudKit",
                           "go-build", ".hidden"})
    file(std::string("Library/Caches/") + kept + "/data");
  file("Library/Caches/com.spotify.client/data");
  file("Library/Caches/com.tinyspeck.slackmacgap/data");
  file("Library/Caches/MyTool.db");
  home.dir("Library/Caches/EmptyApp");
  fs::create_symlink(home / "Library/Caches/com.spotify.client", home / "Library/Caches/Linked");
  sys->RunIDs = {"com.tinyspeck.slackmacgap"};

  auto items = scanAppCache(ctx());
  EXPECT_EQ(names(items), (std::vector<std::string>{"MyTool.db", "Spotify", "Slack"}));
  const Item* sp = find(items, "Spotify");
  ASSERT_TRUE(sp);
  EXPECT_EQ(paths(*sp), (std::vector<std::string>{home / "Library/Caches/com.spotify.client"}));
  EXPECT_EQ(sp->Paths[0].Mode, ModeContents);
  EXPECT_EQ(sp->InUse, (std::vector<std::string>{"com.spotify.client"}));
  EXPECT_FALSE(sp->Running);
  EXPECT_EQ(find(items, "MyTool.db")->Paths[0].Mode, ModeWhole);
  const Item* slack = find(items, "Slack");
  ASSERT_TRUE(slack);
  EXPECT_TRUE(slack->Running);
  EXPECT_TRUE(slack->Checked);  // running items stay selected; the page warns
  EXPECT_EQ(slack->Note, "실행 중인 앱입니다. 정리 후 앱을 다시 시작하세요.");
}

TEST_F(MacScans, ApplicationSupportCachesAndWebCachesOfAppsInUse) {
  file("Library/Application Support/Caches/notion-updater/update.zip");
  file("Library/Application Support/Caches/com.foo.Bar/data");
  file("Library/Application Support/Caches/.hidden/data");
  // An installed app embedding a web engine: only its non-empty web caches.
  const std::string app = home / "Library/Application Support/Chatter";
  file("Library/Application Support/Chatter/Code Cache/js/a");
  file("Library/Application Support/Chatter/GPUCache/data");
  home.dir("Library/Application Support/Chatter/ShaderCache");
  file("Library/Application Support/Chatter/Local Storage/leveldb");  // a marker, never offered
  // A removed one: the leftover rule's.
  file("Library/Application Support/Removed/Code Cache/js/a");
  // Installed, but without a web engine.
  file("Library/Application Support/Plainer/Cache/a");
  // Installed and named like the system's.
  file("Library/Application Support/Google/Code Cache/a");
  sys->Names = {"Chatter", "Plainer", "Google"};
  sys->RunNames = {"Notion"};

  auto items = scanAppSupportCaches(ctx());
  ASSERT_EQ(names(items), (std::vector<std::string>{"Bar (foo)", "Notion 업데이트 파일", "Chatter 웹 캐시"}));
  EXPECT_EQ(items[1].InUse, (std::vector<std::string>{"notion"}));
  EXPECT_TRUE(items[1].Running);
  const Item& web = items[2];
  EXPECT_EQ(paths(web), (std::vector<std::string>{app + "/Code Cache", app + "/GPUCache"}));
  for (const Target& t : web.Paths) EXPECT_EQ(t.Mode, ModeContents);
  EXPECT_EQ(web.Detail, "~/Library/Application Support/Chatter/Code Cache 외 1곳");
  EXPECT_EQ(web.Size, web.Paths[0].Size + web.Paths[1].Size);
  EXPECT_TRUE(web.Checked);
  EXPECT_EQ(web.InUse, (std::vector<std::string>{"Chatter"}));
}

TEST_F(MacScans, BrowsersFromTheTable) {
  std::string chrome = home / "Library/Caches/Google/Chrome";
  file("Library/Caches/Google/Chrome/Default/Cache/data");
  std::string profile = home / "Library/Application Support/Google/Chrome/Profile 1/Service Worker/ScriptCache";
  file("Library/Application Support/Google/Chrome/Profile 1/Service Worker/ScriptCache/a");
  std::string shader = home / "Library/Application Support/Google/Chrome/GraphiteDawnCache";
  file("Library/Application Support/Google/Chrome/GraphiteDawnCache/a");
  file("Library/Application Support/Google/Chrome/Default/Bookmarks");  // never a target
  std::string fox = home / "Library/Caches/Firefox/Profiles/abc.default/cache2";
  file("Library/Caches/Firefox/Profiles/abc.default/cache2/entries/1");
  sys->RunIDs = {"org.mozilla.firefox"};

  auto items = scanBrowsers(ctx());
  ASSERT_EQ(names(items), (std::vector<std::string>{"Google Chrome", "Firefox"}));
  EXPECT_EQ(paths(items[0]), (std::vector<std::string>{chrome, profile, shader}));
  EXPECT_EQ(items[0].Detail, "~/Library/Caches/Google/Chrome 외 2곳");
  EXPECT_FALSE(items[0].Running);
  EXPECT_EQ(paths(items[1]), (std::vector<std::string>{fox}));
  EXPECT_EQ(items[1].Detail, "~/Library/Caches/Firefox/Profiles/abc.default/cache2");
  EXPECT_TRUE(items[1].Running);

  i18n::Set("en");
  file("Library/Caches/com.naver.Whale/a");
  EXPECT_EQ(names(scanBrowsers(ctx())), (std::vector<std::string>{"Google Chrome", "Naver Whale", "Firefox"}));
}

TEST_F(MacScans, SafariIsALockedPlaceholderWhenItsCacheIsUnreadable) {
  file("Library/Caches/com.apple.Safari/data");
  testing::giveToNobody(home.path());
  ASSERT_EQ(::chmod((home / "Library/Caches/com.apple.Safari").c_str(), 0), 0);
  std::string out = testing::inChild(
      [&] {
        Category cat = runRule(ctx(), MacRules()[1]);
        std::string s = std::to_string(cat.Denied);
        for (const Item& it : cat.Items)
          s += "|" + it.Name + (it.Locked ? " locked" : "") + (it.Checked ? " checked" : "");
        return s;
      },
      true);
  EXPECT_EQ(out, "1|Safari locked");
}

TEST_F(MacScans, LogsAreNamedButNotFiltered) {
  file("Library/Logs/DiagnosticReports/crash.ips");
  file("Library/Logs/com.apple.xpc.launchd/log");
  file("Library/Logs/MyTool/run.log");
  file("Library/Logs/.hidden/log");
  file("Library/Logs/install.log");
  fs::create_symlink(home / "Library/Logs/MyTool", home / "Library/Logs/link");
  home.dir("Library/Logs/Empty");
  auto items = scanLogs(ctx());
  EXPECT_EQ(names(items), (std::vector<std::string>{"오류 보고서", "MyTool", "Launchd (apple)", "install.log"}));
  EXPECT_EQ(items[3].Paths[0].Mode, ModeWhole);
}

TEST_F(MacScans, DeveloperCachesWithXcodeNotes) {
  file("Library/Developer/Xcode/DerivedData/App-abc/Build/x");
  file("Library/Caches/org.swift.swiftpm/repositories/x");
  file("Library/Caches/Homebrew/downloads/x.tar.gz");
  file("Library/Caches/go-build/00/x");
  file(".npm/_cacache/index/x");
  file(".gradle/caches");          // a file where a folder belongs
  home.dir("Library/Caches/pip");  // empty
  struct Case {
    std::vector<std::string> running;
    const char* xcodeNote;
  } cases[] = {
      {{}, ""},
      {{"com.apple.dt.Xcode", "xcodebuild"}, "Xcode 실행 중입니다. 정리 후 Xcode를 다시 시작하세요."},
      {{"xcodebuild"}, "Xcode 빌드 도구가 실행 중입니다. 빌드가 끝난 뒤 정리하세요."},
  };
  for (const auto& c : cases) {
    sys->RunIDs = c.running;
    sys->RunNames = c.running;
    auto items = scanDev(ctx());
    ASSERT_EQ(names(items), (std::vector<std::string>{"Xcode 빌드 기록 (DerivedData)", "Swift 패키지 캐시",
                                                      "Homebrew 다운로드 파일", "Go 빌드 캐시", "npm 캐시"}));
    EXPECT_EQ(items[0].Note, c.xcodeNote);
    EXPECT_EQ(items[1].Note, c.xcodeNote);
    EXPECT_EQ(items[0].Running, !c.running.empty());
    EXPECT_EQ(items[0].Paths[0].Mode, ModeContents);
    EXPECT_EQ(items[3].InUse, std::vector<std::string>{});
  }
  sys->RunNames = {"brew"};
  auto items = scanDev(ctx());
  EXPECT_EQ(items[2].Note, "실행 중인 앱입니다. 정리 후 앱을 다시 시작하세요.");

  i18n::Set("en");
  EXPECT_EQ(scanDev(ctx())[2].Note, "This app is running. Restart the app after cleanup.");
  sys->RunIDs = {"com.apple.dt.Xcode"};
  EXPECT_EQ(scanDev(ctx())[0].Note, "Xcode is running. Restart Xcode after cleanup.");
  sys->RunIDs = {};
  sys->RunNames = {"swift-build"};
  EXPECT_EQ(scanDev(ctx())[0].Note, "Xcode build tools are running. Clean up after the build is finished.");
}

TEST_F(MacScans, TrashCountsItsTopLevelEntries) {
  EXPECT_TRUE(scanTrash(ctx()).empty());  // no trash folder
  home.dir(".Trash");
  EXPECT_TRUE(scanTrash(ctx()).empty());  // an empty one
  for (const char* name : {"a.txt", "b.txt", "folder/inner", ".DS_Store"}) file(std::string(".Trash/") + name);
  auto items = scanTrash(ctx());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "휴지통 (4개)");
  EXPECT_EQ(items[0].Detail, "~/.Trash");
  EXPECT_EQ(paths(items[0]), (std::vector<std::string>{home / ".Trash"}));
  EXPECT_EQ(items[0].Paths[0].Mode, ModeContents);

  Category cat = runRule(ctx(), MacRules()[7]);
  ASSERT_EQ(cat.Items.size(), 1u);
  EXPECT_FALSE(cat.Items[0].Checked);  // never selected by default
  EXPECT_FALSE(cat.DefaultOn);
}

TEST_F(MacScans, UnreadableTrashIsALockedPlaceholder) {
  file(".Trash/a");
  testing::giveToNobody(home.path());
  ASSERT_EQ(::chmod((home / ".Trash").c_str(), 0), 0);
  std::string out = testing::inChild(
      [&] {
        Ctx& c = ctx();
        auto items = scanTrash(c);
        std::string s = std::to_string(c.denied);
        for (const Item& it : items)
          s += "|" + it.Name + "|" + it.Detail + "|" + it.Note + (it.Locked ? "|locked" : "");
        return s;
      },
      true);
  EXPECT_EQ(out, "1|휴지통|권한 필요|전체 디스크 접근 권한이 필요합니다.|locked");
}

TEST_F(MacScans, BrokenLaunchJobs) {
  const std::string tool = file("Applications/Tool.app/Contents/MacOS/tool");
  const std::string agent = home.file("Library/LaunchAgents/com.gone.agent.plist", launchPlist("/missing/agent"));
  home.file("Library/LaunchAgents/com.ok.agent.plist", launchPlist(tool));
  home.file("Library/LaunchAgents/com.apple.gone.plist", launchPlist("/missing/apple"));
  fs::create_symlink(home / "Applications/Removed.app/job.plist", home / "Library/LaunchAgents/com.linked.plist");
  const std::string daemon =
      home.file("Library/LaunchDaemons/com.vendor.Sync.helper.plist", launchPlist(tool + "-removed"));

  auto items = scanBroken(ctx());
  ASSERT_EQ(names(items), (std::vector<std::string>{"자동 실행 항목: Gone", "자동 실행 항목: Linked",
                                                    "시스템 서비스: Sync 도우미 (vendor)"}));
  const Item& a = items[0];
  EXPECT_EQ(a.Detail, "대상 없음: /missing/agent");
  EXPECT_TRUE(a.Checked);
  EXPECT_FALSE(a.Admin);
  EXPECT_EQ(a.Note, "");
  EXPECT_EQ(a.Files, 1);
  ASSERT_EQ(a.Paths.size(), 1u);
  EXPECT_EQ(a.Paths[0].Path, agent);
  EXPECT_EQ(a.Paths[0].Mode, ModeWhole);
  EXPECT_GT(a.Paths[0].Size, 0);
  EXPECT_EQ(a.Size, a.Paths[0].Size);
  EXPECT_FALSE(a.Paths[0].BrokenLink);
  // Reinstalled after the scan: the clean's re-check keeps the job.
  ASSERT_TRUE(a.Paths[0].check);
  EXPECT_FALSE(a.Paths[0].check());
  home.file("Library/LaunchAgents/com.gone.agent.plist", launchPlist(tool));
  EXPECT_TRUE(errors::Is(a.Paths[0].check(), errChanged));

  EXPECT_TRUE(items[1].Paths[0].BrokenLink);
  EXPECT_EQ(items[1].Detail, "대상 없음: ~/Applications/Removed.app/job.plist");

  const Item& d = items[2];
  EXPECT_TRUE(d.Admin);
  EXPECT_TRUE(d.Paths[0].Admin);
  EXPECT_EQ(d.Paths[0].Path, daemon);
  EXPECT_EQ(d.Detail, "대상 없음: ~/Applications/Tool.app/Contents/MacOS/tool-removed");
  EXPECT_EQ(d.Note, "모든 사용자 항목입니다. 관리자 암호가 필요합니다.");
  i18n::Set("en");
  EXPECT_EQ(scanBroken(ctx()).back().Note, "This is an item for all users. An administrator password is required.");
}

// Counts the validator's calls.
class CountingSystem : public FakeMac {
 public:
  std::vector<std::vector<std::string>> asked;
  std::map<std::string, std::string> BadPlists(const std::vector<std::string>& paths) override {
    asked.push_back(paths);
    return FakeMac::BadPlists(paths);
  }
};

TEST_F(MacScans, DamagedPreferencesAreValidatedInOneCall) {
  auto counting = std::make_shared<CountingSystem>();
  counting->Home = home.path();
  counting->Bad = {{"com.foo.Broken.plist", "Unexpected character"}, {"com.apple.bad.plist", "x"}};
  sys = counting;
  const std::string a = file("Library/Preferences/com.foo.Broken.plist");
  const std::string b = file("Library/Preferences/com.foo.Fine.plist");
  file("Library/Preferences/com.apple.bad.plist");
  file("Library/Preferences/notes.txt");
  home.dir("Library/Preferences/ByHost");
  auto items = scanBroken(ctx());
  ASSERT_EQ(counting->asked.size(), 1u);
  EXPECT_EQ(counting->asked[0], (std::vector<std::string>{a, b}));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "손상된 설정 파일: Broken (foo)");
  EXPECT_EQ(items[0].Detail, "~/Library/Preferences/com.foo.Broken.plist");
  EXPECT_EQ(paths(items[0]), (std::vector<std::string>{a}));
  EXPECT_EQ(items[0].Paths[0].Mode, ModeWhole);
  EXPECT_GT(items[0].Size, 0);
  EXPECT_EQ(items[0].Files, 1);
  i18n::Set("en");
  EXPECT_EQ(scanBroken(ctx())[0].Name, "Damaged configuration file: Broken (foo)");

  counting->asked.clear();
  fs::remove(a);
  fs::remove(b);
  scanBroken(ctx());
  EXPECT_TRUE(counting->asked.empty());  // nothing to validate, no call
}

TEST_F(MacScans, DanglingLinksInTheProgramFolders) {
  const std::string bin = home.dir("bin");
  fs::create_symlink(home / "Cellar/tool/1.0/bin/tool", bin + "/tool");
  file("Cellar/other/bin/other");
  fs::create_symlink(home / "Cellar/other/bin/other", bin + "/other");
  file("bin/plain");
  auto items = scanBroken(ctx());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "끊어진 링크: tool");
  EXPECT_EQ(items[0].Detail, "대상 없음: ~/Cellar/tool/1.0/bin/tool");
  EXPECT_EQ(items[0].Size, 0);
  ASSERT_EQ(items[0].Paths.size(), 1u);
  EXPECT_EQ(items[0].Paths[0].Path, bin + "/tool");
  EXPECT_TRUE(items[0].Paths[0].BrokenLink);
  EXPECT_EQ(items[0].Paths[0].Mode, ModeWhole);
}

}  // namespace
}  // namespace sorvo::clean
