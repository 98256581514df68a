#include "internal/clean/win/scans.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internal/clean/fake_system.h"
#include "internal/clean/test_support.h"
#include "internal/clean/win/environment.h"
#include "internal/clean/win/fake_win.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;
using Days = std::chrono::duration<int64_t, std::ratio<86400>>;

// A scan context over a fake Windows root.
class WinScanTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::Set("ko"); }

  Ctx& ctx(bool admin = false, std::vector<std::string> installed = {}, std::vector<std::string> running = {}) {
    win->Admin = admin;
    c = std::make_unique<Ctx>();
    c->Env = env;
    auto sys = std::make_shared<FakeSystem>();
    sys->Home = env.Home;
    sys->FullDisk = true;
    c->Sys = sys;
    c->Win = win;
    c->Installed = std::make_shared<clean::Installed>(NewInstalled({}, installed));
    c->Running = std::make_shared<clean::Running>(NewRunning({}, running));
    c->FullDisk = true;
    return *c;
  }
  // A file of some data at rel below the fake root, dated days ago.
  std::string data(const std::string& rel, int days = 0) {
    const std::string p = t.file(rel, std::string(5000, 'x'));
    if (days) testing::setTreeTime(p, std::chrono::system_clock::now() - Days(days));
    return p;
  }
  std::string local(const std::string& rel) { return "Users/tester/AppData/Local/" + rel; }
  std::string roaming(const std::string& rel) { return "Users/tester/AppData/Roaming/" + rel; }
  static const Item* named(const std::vector<Item>& items, const std::string& name) {
    for (const Item& it : items)
      if (it.Name == name) return &it;
    return nullptr;
  }
  static std::vector<std::string> names(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& it : items) out.push_back(it.Name);
    return out;
  }

  TempDir t;
  Env env = WinEnv(t.path());
  std::shared_ptr<FakeWin> win = NewFakeWin();
  std::unique_ptr<Ctx> c;
};

TEST_F(WinScanTest, AppCachesOfOneAppMergeAcrossBasesAndLevels) {
  data(local("Discord/Cache/a"));
  data(roaming("Discord/Code Cache/b"));
  data(local("Acme/Tool/GPUCache/c"));
  data(local("Acme/Tool/Sub/Cache/d"));  // too deep
  data(local("Google/Chrome/Cache/e"));  // the browser rule's
  data(local(".hidden/Cache/f"));        // hidden
  t.dir(local("Empty/Cache"));           // nothing in it
  data(local("NVIDIA/DXCache/g"));
  data(local("NVIDIA/GLCache/h"));
  data(local("Microsoft/Windows/INetCache/i"));
  const std::vector<Item> items = scanWinAppCache(ctx(false, {}, {"Discord"}));
  EXPECT_EQ(names(items), (std::vector<std::string>{"Acme", "Discord", "NVIDIA 셰이더 캐시", "인터넷 임시 파일"}));
  const Item* discord = named(items, "Discord");
  ASSERT_NE(discord, nullptr);
  ASSERT_EQ(discord->Paths.size(), 2u);
  EXPECT_EQ(discord->Paths[0].Mode, ModeContents);
  EXPECT_EQ(discord->Detail, "~/AppData/Local/Discord/Cache 외 1곳");
  EXPECT_EQ(discord->Size, discord->Paths[0].Size + discord->Paths[1].Size);
  EXPECT_TRUE(discord->Running);
  EXPECT_EQ(discord->Note, "실행 중인 앱입니다. 정리 후 앱을 다시 시작하세요.");
  EXPECT_EQ(named(items, "Acme")->Paths[0].Path, t / local("Acme/Tool/GPUCache"));
  EXPECT_EQ(named(items, "NVIDIA 셰이더 캐시")->Paths.size(), 2u);
}

TEST_F(WinScanTest, BrowsersFindEveryProfileAndBothBases) {
  data(local("Google/Chrome/User Data/Default/Cache/a"));
  data(local("Google/Chrome/User Data/Profile 1/Code Cache/b"));
  data(local("Google/Chrome/User Data/ShaderCache/c"));
  data(local("Google/Chrome/User Data/Default/Bookmarks"));  // never a cache
  data(roaming("Opera Software/Opera Stable/Code Cache/d"));
  data(local("Mozilla/Firefox/Profiles/x.default/cache2/e"));
  t.dir(local("Microsoft/Edge/User Data/Default/Cache"));  // empty
  const std::vector<Item> items = scanWinBrowsers(ctx(false, {}, {"msedge", "firefox"}));
  EXPECT_EQ(names(items), (std::vector<std::string>{"Google Chrome", "Opera", "Firefox"}));
  EXPECT_EQ(named(items, "Google Chrome")->Paths.size(), 3u);
  EXPECT_EQ(named(items, "Opera")->Paths[0].Path, t / roaming("Opera Software/Opera Stable/Code Cache"));
  EXPECT_TRUE(named(items, "Firefox")->Running);
}

TEST_F(WinScanTest, MachineLogsAndWindowsTempAreLockedWithoutAnAdministrator) {
  data("ProgramData/Microsoft/Windows/WER/ReportArchive/r1");
  data(local("CrashDumps/app.dmp"));
  t.dir(local("Microsoft/Windows/WER/ReportQueue"));  // empty: no item
  data("Windows/Temp/old.tmp", 5);
  {
    const std::vector<Item> logs = scanWinLogs(ctx(false));
    EXPECT_EQ(names(logs), (std::vector<std::string>{"프로그램 충돌 기록", "모든 사용자 오류 보고서"}));
    const Item& locked = logs[1];
    EXPECT_TRUE(locked.Locked);
    EXPECT_EQ(locked.Size, 0);
    EXPECT_TRUE(locked.Paths.empty());
    EXPECT_EQ(locked.Note, "관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.");
    EXPECT_EQ(locked.Detail, t / "ProgramData/Microsoft/Windows/WER/ReportArchive");
    const std::vector<Item> temp = scanWinTemp(ctx(false));
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_TRUE(temp[0].Locked);
    EXPECT_EQ(temp[0].Name, "Windows 임시 파일");
  }
  const std::vector<Item> logs = scanWinLogs(ctx(true));
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_FALSE(logs[1].Locked);
  EXPECT_GT(logs[1].Size, 0);
  const std::vector<Item> temp = scanWinTemp(ctx(true));
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_FALSE(temp[0].Locked);
  EXPECT_EQ(temp[0].Paths[0].Path, t / "Windows/Temp/old.tmp");
}

TEST_F(WinScanTest, DeveloperCachesCarryTheirProcesses) {
  data(local("npm-cache/_cacache/x"));
  data(local("go-build/ab/c"));
  t.dir(local("pip/Cache"));
  const std::vector<Item> items = scanWinDev(ctx(false, {}, {"node"}));
  EXPECT_EQ(names(items), (std::vector<std::string>{"npm 캐시", "Go 빌드 캐시"}));
  EXPECT_TRUE(items[0].Running);
  EXPECT_EQ(items[0].InUse, std::vector<std::string>{"node"});
  EXPECT_FALSE(items[1].Running);
  EXPECT_EQ(items[1].Paths[0].Mode, ModeContents);
}

TEST_F(WinScanTest, LeftoversAreOldDataOfProgramsNoLongerThere) {
  // Each folder with everything in it was last modified that many days ago.
  const std::pair<std::string, int> folders[] = {
      {roaming("Old Tool"), 31},        {local("OldTool"), 40},        // one program in two bases
      {roaming("Fresh Tool"), 29},                                     // too recent
      {roaming("Still Here"), 90},      {roaming("Running One"), 90},  // installed, running
      {"ProgramData/Shared Stuff", 90},                                // needs an administrator
      {roaming("Saver App"), 90},
  };
  for (const auto& [dir, days] : folders) {
    data(dir + "/settings.ini");
    if (dir.ends_with("Saver App")) data(dir + "/Backups/1.bak");
    testing::setTreeTime(t / dir, std::chrono::system_clock::now() - Days(days));
  }
  for (const char* keep : {"Go", "WSL", "{1234-ABCD}", "~tmp", "앱", "Microsoft", "NPKI"}) {
    data(roaming(keep) + "/x");
    testing::setTreeTime(t / roaming(keep), std::chrono::system_clock::now() - Days(90));
  }
  t.dir(roaming("Empty Program"));
  std::filesystem::create_directory_symlink(t / roaming("Old Tool"), t / roaming("Linked Tool"));
  const std::vector<Item> items = scanWinLeftovers(ctx(false, {"Still Here"}, {"Running One"}));
  EXPECT_EQ(names(items), (std::vector<std::string>{"Old Tool", "Saver App", "Shared Stuff"}));
  const Item& old = items[0];
  ASSERT_EQ(old.Paths.size(), 2u);
  EXPECT_EQ(old.Paths[0].Mode, ModeWhole);
  EXPECT_EQ(old.Paths[1].Path, t / local("OldTool"));
  EXPECT_TRUE(old.Checked);
  EXPECT_EQ(old.InUse, std::vector<std::string>{"Old Tool"});
  EXPECT_EQ(items[1].Note, "자동 저장 또는 백업 데이터가 포함되어 있습니다.");
  EXPECT_TRUE(items[2].Locked);
  EXPECT_EQ(items[2].Note, "관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.");
  const std::vector<Item> asAdmin = scanWinLeftovers(ctx(true, {"Still Here"}, {"Running One"}));
  ASSERT_EQ(asAdmin.size(), 3u);
  EXPECT_FALSE(asAdmin[2].Locked);
}

TEST(WinKeepName, NamesNeverOfferedAsLeftovers) {
  for (const char* name : {"Go", "WSL", "{1234-ABCD}", "~tmp", "앱", "Apple Computer", "AppleComputer", ".NET", "net",
                           "npki", "NPKI", "Visual Studio", "desktop.ini", "abc"})
    EXPECT_TRUE(winKeepName(name)) << name;
  for (const char* name : {"Old Tool", "Acme Inc", "Discord"}) EXPECT_FALSE(winKeepName(name)) << name;
}

TEST_F(WinScanTest, TheRecycleBinIsOneVirtualItemWhenItHoldsItems) {
  EXPECT_TRUE(scanWinRecycle(ctx()).empty());
  win->BinSize = 4096;
  EXPECT_TRUE(scanWinRecycle(ctx()).empty());  // bytes but no items
  win->BinCount = 3;
  const std::vector<Item> items = scanWinRecycle(ctx());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "휴지통 (3개)");
  EXPECT_EQ(items[0].Detail, "모든 드라이브의 휴지통");
  EXPECT_EQ(items[0].Size, 4096);
  EXPECT_EQ(items[0].Files, 3);
  ASSERT_EQ(items[0].Paths.size(), 1u);
  EXPECT_EQ(items[0].Paths[0].Special, "recyclebin");
  EXPECT_TRUE(items[0].Paths[0].Virtual);
  Ctx none;
  EXPECT_TRUE(scanWinRecycle(none).empty());
}

TEST(FileSize, CountsBlocksAndNeverFollowsALink) {
  TempDir t;
  const std::string f = t.file("x.lnk", std::string(10000, 'x'));
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(fileSize(f), st.st_blocks * 512);
  ASSERT_EQ(::symlink(f.c_str(), (t / "link.lnk").c_str()), 0);
  EXPECT_LT(fileSize(t / "link.lnk"), fileSize(f));
  EXPECT_EQ(fileSize(t / "missing"), 0);
}

}  // namespace
}  // namespace sorvo::clean
