// The registry rule's findings, the clean of registry targets with their
// backups, and the broken-shortcut rule, over a simulated Windows in a
// temporary fake root.

#include "internal/clean/win/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clean/fake_system.h"
#include "internal/clean/test_support.h"
#include "internal/clean/win/environment.h"
#include "internal/clean/win/fake_win.h"
#include "internal/clean/win/rules.h"
#include "internal/clean/win/scans.h"
#include "internal/i18n/i18n.h"
#include "tools/lnk_bytes.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;
using Days = std::chrono::duration<int64_t, std::ratio<86400>>;

const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kApproved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Both sides of the simulated machine in one object, as the platform builds it.
struct simulated final : FakeSystem, FakeWin {};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("ko");
    sys->Home = env.Home;
    sys->BackupHome = env.Home;
    sys->FullDisk = true;
    t.dir("Program Files/Live");
    t.file("Program Files/Live/live.exe");
    t.dir("Windows");
  }

  Ctx& ctx(bool admin = false, std::vector<std::string> installed = {}, std::vector<std::string> running = {}) {
    sys->Admin = admin;
    c = std::make_unique<Ctx>();
    c->Env = env;
    c->Sys = sys;
    c->Win = sys;
    c->Installed = std::make_shared<clean::Installed>(NewInstalled({}, installed));
    c->Running = std::make_shared<clean::Running>(NewRunning({}, running));
    c->FullDisk = true;
    return *c;
  }
  void str(const std::string& root, const std::string& key, const std::string& name, const std::string& value,
           TimePoint time = {}) {
    sys->SetValue(root, key, time, name, kRegSZ, value, 0, {});
  }
  void num(const std::string& root, const std::string& key, const std::string& name, uint64_t value) {
    sys->SetValue(root, key, {}, name, kRegDWORD, "", value, {});
  }
  TimePoint daysAgo(int days) const { return std::chrono::system_clock::now() - Days(days); }
  static const Item* named(const std::vector<Item>& items, const std::string& name) {
    for (const Item& it : items)
      if (it.Name == name) return &it;
    return nullptr;
  }
  std::shared_ptr<Engine> engine() { return NewWith(sys, WinRules(), env); }

  TempDir t;
  Env env = WinEnv(t.path());
  std::shared_ptr<simulated> sys = std::make_shared<simulated>();
  std::unique_ptr<Ctx> c;
};

TEST_F(RegistryTest, DeadRunValuesAreOfferedWithTheirApprovalAndLockedUnderHKLMWithoutRights) {
  const std::string acme = "\"%ProgramFiles%\\Acme\\acme.exe\" /tray";
  str("HKCU", kRun, "Acme", acme);
  str("HKCU", kApproved, "ACME", "x");
  str("HKLM", kRun, "Acme", acme);
  str("HKCU", kRun, "Live", "%ProgramFiles%\\Live\\live.exe");
  str("HKCU", kRun, "Old", "rundll32.exe \"%ProgramFiles%\\Old\\tool.dll\",Start");
  str("HKCU", kRun, "Kept", "rundll32.exe \"%ProgramFiles%\\Live\\live.exe\",Start");
  str("HKCU", kRun, "System", "%windir%\\gone.exe");
  str("HKCU", kRun, "Drive", "Z:\\nowhere\\x.exe");
  str("HKCU", kRun, "", "%ProgramFiles%\\Default\\gone.exe");
  str("HKCU", kRun + "Once", "Once", "%ProgramFiles%\\Once\\once.exe");

  const std::vector<Item> items = scanWinRegistry(ctx());
  std::vector<std::string> names;
  for (const Item& it : items) names.push_back(it.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"시작 프로그램: Acme", "시작 프로그램: Old", "시작 프로그램: Once",
                                             "시작 프로그램: Acme"}));
  const Item& user = items[0];
  EXPECT_EQ(user.Kind, "registry");
  EXPECT_TRUE(user.Checked);
  EXPECT_FALSE(user.Locked);
  EXPECT_EQ(user.Size, 0);
  EXPECT_EQ(user.Detail, "대상 없음: " + t.path() + "/Program Files\\Acme\\acme.exe");
  ASSERT_EQ(user.Paths.size(), 2u);
  EXPECT_EQ(*user.Paths[0].Reg, (RegRef{"HKCU", kRun, "Acme", true}));
  EXPECT_EQ(user.Paths[0].Path, "HKCU\\" + kRun + "\\Acme");
  EXPECT_TRUE(user.Paths[0].Virtual);
  EXPECT_EQ(*user.Paths[1].Reg, (RegRef{"HKCU", kApproved, "Acme", true}));
  EXPECT_EQ(items[1].Detail, "대상 없음: " + t.path() + "/Program Files\\Old\\tool.dll");
  const Item& machine = items[3];
  EXPECT_TRUE(machine.Locked);
  EXPECT_EQ(machine.Note, "관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.");
  EXPECT_EQ(machine.Paths.size(), 1u) << "HKLM holds no approval value";

  EXPECT_FALSE(scanWinRegistry(ctx(true))[3].Locked);
}

TEST_F(RegistryTest, RunValueChecksFollowTheRegistryAtCleanTime) {
  str("HKCU", kRun, "Acme", "%ProgramFiles%\\Acme\\acme.exe");
  str("HKCU", kApproved, "Acme", "x");
  const std::vector<Item> items = scanWinRegistry(ctx());
  ASSERT_EQ(items.size(), 1u);
  const Target &run = items[0].Paths[0], &approval = items[0].Paths[1];
  EXPECT_FALSE(run.check());
  EXPECT_FALSE(approval.check());
  // The program came back: neither may go.
  t.file("Program Files/Acme/acme.exe");
  EXPECT_TRUE(errors::Is(run.check(), errChanged));
  EXPECT_TRUE(errors::Is(approval.check(), errChanged));
  // The Run value went: its approval may follow, the value itself has changed.
  ASSERT_FALSE(sys->RegDeleteValue("HKCU", kRun, "acme"));
  EXPECT_TRUE(errors::Is(run.check(), errChanged));
  EXPECT_FALSE(approval.check());
}

TEST_F(RegistryTest, OnlyUninstallEntriesOfProgramsWhollyGoneAreOffered) {
  auto entry = [&](const std::string& root, const std::string& sub, const std::string& uninstaller) {
    const std::string key = kUninstall + "\\" + sub;
    str(root, key, "DisplayName", " " + sub + " ");
    str(root, key, "UninstallString", uninstaller);
    return key;
  };
  entry("HKCU", "Gone", "\"%ProgramFiles%\\Gone\\unins000.exe\"");
  entry("HKLM", "GoneMachine", "%ProgramFiles%\\GoneMachine\\uninstall.exe /S");
  entry("HKCU", "Msi", "MsiExec.exe /X{1234}");
  num("HKCU", entry("HKCU", "Component", "%ProgramFiles%\\C\\u.exe"), "SystemComponent", 1);
  str("HKCU", entry("HKCU", "Update", "%ProgramFiles%\\U\\u.exe"), "ParentKeyName", "Gone");
  str("HKCU", entry("HKCU", "IconLives", "%ProgramFiles%\\I\\u.exe"), "DisplayIcon", "%ProgramFiles%\\Live\\live.exe,0");
  str("HKCU", entry("HKCU", "FolderLives", "%ProgramFiles%\\F\\u.exe"), "InstallLocation", "\"%ProgramFiles%\\Live\"");
  entry("HKCU", "Installed", "%ProgramFiles%\\Live\\live.exe");

  const std::vector<Item> items = scanWinRegistry(ctx());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Name, "제거 정보: Gone");
  EXPECT_EQ(items[0].Detail, "프로그램 파일 없음: " + t.path() + "/Program Files\\Gone\\unins000.exe");
  ASSERT_EQ(items[0].Paths.size(), 1u);
  EXPECT_EQ(*items[0].Paths[0].Reg, (RegRef{"HKCU", kUninstall + "\\Gone"}));
  EXPECT_FALSE(items[0].Paths[0].check());
  EXPECT_EQ(items[1].Name, "제거 정보: GoneMachine");
  EXPECT_TRUE(items[1].Locked);

  // Reinstalled after the scan, or its entry gone: the finding no longer holds.
  t.file("Program Files/Gone/unins000.exe");
  EXPECT_TRUE(errors::Is(items[0].Paths[0].check(), errChanged));
  sys->Admin = true;
  ASSERT_FALSE(sys->RegDeleteKey("HKLM", kUninstall + "\\GoneMachine"));
  EXPECT_TRUE(errors::Is(items[1].Paths[0].check(), errChanged));
}

TEST_F(RegistryTest, SoftwareKeysOfRemovedProgramsAreOldUnusedAndNotReserved) {
  auto key = [&](const std::string& name, int days) { sys->AddKey("HKCU", "Software\\" + name, daysAgo(days)); };
  key("OldTool", 45);
  key("FreshTool", 10);
  key("OldWithFreshSub", 45);
  sys->AddKey("HKCU", "Software\\OldWithFreshSub\\Settings", daysAgo(10));
  key("OldWithOldSub", 45);
  sys->AddKey("HKCU", "Software\\OldWithOldSub\\Settings", daysAgo(40));
  key("OldWithUsedSub", 45);
  sys->AddKey("HKCU", "Software\\OldWithUsedSub\\Photoshop", daysAgo(40));
  key("Microsoft", 400);
  key("Kakao", 400);
  key("InstalledTool", 45);
  key("RunningTool", 45);
  key("Abc", 45);  // too short a name to tell a program by

  const std::vector<Item> items = scanWinRegistry(ctx(false, {"InstalledTool", "Photoshop"}, {"RunningTool"}));
  std::vector<std::string> names;
  for (const Item& it : items) names.push_back(it.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"프로그램 설정: OldTool", "프로그램 설정: OldWithOldSub"}));
  EXPECT_EQ(items[0].Detail, "HKCU\\Software\\OldTool");
  EXPECT_FALSE(items[0].Locked) << "HKCU needs no administrator";
  EXPECT_FALSE(items[0].Paths[0].check());
}

TEST_F(RegistryTest, CleaningBacksUpEveryKeyIntoOneFolderThenDeletes) {
  str("HKCU", kRun, "My:App", "%ProgramFiles%\\MyApp\\app.exe");
  str("HKCU", kApproved, "My:App", "x");
  sys->AddKey("HKCU", "Software\\OldTool", daysAgo(45));
  sys->AddKey("HKCU", "Software\\OldTool\\Settings", daysAgo(45));
  auto e = engine();
  const Report r = e->Scan();
  std::vector<std::string> ids;
  for (const Category& cat : r.Categories)
    if (cat.ID == "registry")
      for (const Item& it : cat.Items) ids.push_back(it.ID);
  ASSERT_EQ(ids.size(), 2u);
  const Result res = e->Clean(r, ids);
  EXPECT_EQ(res.Registry, 3);
  EXPECT_TRUE(res.Skipped.empty());
  ASSERT_FALSE(res.BackupDir.empty());
  EXPECT_EQ(res.BackupDir.rfind(env.Win.LocalAppData + "/Sorvo/Backup/", 0), 0u) << res.BackupDir;
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(res.BackupDir)) files.push_back(f.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"001 Run - My_App.reg", "002 Run - My_App.reg", "003 OldTool.reg"}));
  EXPECT_EQ(testing::slurp(res.BackupDir + "/003 OldTool.reg"),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\OldTool]\r\n");
  EXPECT_EQ(testing::slurp(res.BackupDir + "/002 Run - My_App.reg"),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\" + kApproved + "]\r\n");
  EXPECT_FALSE(sys->HasKey("HKCU", "Software\\OldTool"));
  EXPECT_FALSE(sys->HasKey("HKCU", "Software\\OldTool\\Settings"));
  EXPECT_TRUE(sys->HasKey("HKCU", kRun)) << "a value goes, its key stays";
  EXPECT_TRUE(sys->RegValues("HKCU", kRun)->empty());
  EXPECT_TRUE(sys->RegValues("HKCU", kApproved)->empty());

  const Report again = e->Scan();
  for (const Category& cat : again.Categories)
    if (cat.ID == "registry") {
      EXPECT_TRUE(cat.Items.empty());
    }
  // A clean without registry targets names no backup folder.
  EXPECT_EQ(e->Clean(again, {}).BackupDir, "");
}

TEST_F(RegistryTest, CleanRegRefusesWhatMayNotGoAndNeverDeletesWithoutABackup) {
  auto e = engine();
  sys->AddKey("HKCU", "Software\\Microsoft\\Office", {});
  sys->AddKey("HKCU", "Software\\Acme", {});
  sys->AddKey("HKCU", "Software\\Checked", {});
  sys->AddKey("HKLM", kUninstall + "\\Acme", {});
  auto target = [](RegRef ref, std::function<errors::Error()> check = {}) {
    return Target{.Path = ref.String(), .Reg = ref, .Virtual = true, .check = std::move(check)};
  };
  struct Case {
    std::string name;
    Target target;
    errors::Error want;
  } cases[] = {
      {"a reserved vendor key", target({"HKCU", "Software\\Microsoft"}), errProtected},
      {"a key below a program's key", target({"HKCU", "Software\\Microsoft\\Office"}), errProtected},
      {"a value outside the startup keys", target({"HKCU", "Software\\Acme", "x", true}), errProtected},
      {"another root", target({"HKCR", "Software\\Acme"}), errProtected},
      {"a target without a reference", Target{.Path = "x", .Virtual = true}, errProtected},
      {"HKLM without administrator rights", target({"HKLM", kUninstall + "\\Acme"}), errNeedAdmin},
      {"a finding that changed", target({"HKCU", "Software\\Checked"}, [] { return errChanged; }), errChanged},
  };
  for (const Case& c : cases) {
    auto freed = cleanReg(*e, c.target);
    ASSERT_FALSE(freed) << c.name;
    EXPECT_TRUE(errors::Is(freed.error(), c.want)) << c.name << ": " << freed.error().message();
  }
  EXPECT_TRUE(sys->HasKey("HKCU", "Software\\Microsoft\\Office"));
  EXPECT_TRUE(sys->HasKey("HKLM", kUninstall + "\\Acme"));
  EXPECT_TRUE(sys->HasKey("HKCU", "Software\\Checked"));

  // What is gone already is done, and needs no backup.
  e->beginBackup();
  EXPECT_EQ(cleanReg(*e, target({"HKCU", "Software\\Vanished"})), 0);
  EXPECT_EQ(cleanReg(*e, target({"HKCU", kRun, "Vanished", true})), 0);
  EXPECT_EQ(e->backupUsed(), "");

  // An export that fails leaves the key in place.
  t.file("Users/tester/AppData/Local/Sorvo", "a file where the backup folder must go");
  auto failed = cleanReg(*e, target({"HKCU", "Software\\Acme"}));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(errors::Is(failed.error(), errBackup));
  EXPECT_TRUE(failed.error().message().starts_with("백업 실패: ")) << failed.error().message();
  EXPECT_TRUE(sys->HasKey("HKCU", "Software\\Acme"));
  // So does one that a link in place of the backup folder would send elsewhere.
  std::filesystem::remove(t / "Users/tester/AppData/Local/Sorvo");
  const std::string elsewhere = t.dir("elsewhere");
  t.dir("Users/tester/AppData/Local/Sorvo");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (t / "Users/tester/AppData/Local/Sorvo/Backup").c_str()), 0);
  auto redirected = cleanReg(*e, target({"HKCU", "Software\\Acme"}));
  ASSERT_FALSE(redirected);
  EXPECT_TRUE(errors::Is(redirected.error(), errBackup));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  EXPECT_TRUE(sys->HasKey("HKCU", "Software\\Acme"));
  e->endBackup();
}

// Shortcuts of the six places, each a real .lnk file.
class BrokenTest : public RegistryTest {
 protected:
  std::string lnk(const std::string& folder, const std::string& name, const std::u16string& target) {
    const std::string path = joinPath({folder, name});
    t.file(path.substr(t.path().size() + 1),
           lnkbytes::header(lnkbytes::HasExpString) + lnkbytes::environmentBlock(target) + lnkbytes::terminal());
    return path;
  }
};

TEST_F(BrokenTest, ShortcutsToGoneProgramsInTheSixPlaces) {
  const WinPaths& w = env.Win;
  lnk(w.StartupFolder(), "Gone Startup.lnk", u"%ProgramFiles%\\Gone\\a.exe");
  lnk(w.CommonStartupFolder(), "Gone Common.LNK", u"%ProgramFiles%\\Gone\\b.exe");
  lnk(w.StartMenu + "/Vendor/Tools", "Gone Menu.lnk", u"%ProgramFiles%\\Gone\\c.exe");
  lnk(w.StartMenu, "Live.lnk", u"%ProgramFiles%\\Live\\live.exe");
  lnk(w.StartMenu, "System.lnk", u"%windir%\\notepad.exe");
  lnk(w.StartMenu, "Drive.lnk", u"Z:\\nowhere\\x.exe");
  lnk(w.Desktop + "/Folder", "Too Deep.lnk", u"%ProgramFiles%\\Gone\\d.exe");
  lnk(w.PublicDesktop, "Gone Public.lnk", u"%ProgramFiles%\\Gone\\e.exe");
  t.file(w.Desktop.substr(t.path().size() + 1) + "/Damaged.lnk", "L\0\0\0 not a shortcut");
  t.file(w.Desktop.substr(t.path().size() + 1) + "/notes.txt");

  const std::vector<Item> items = scanWinBroken(ctx());
  std::vector<std::string> names;
  for (const Item& it : items) names.push_back(it.Name);
  // The startup folder lies inside the Start menu: its shortcut counts once.
  EXPECT_EQ(names, (std::vector<std::string>{"끊어진 바로 가기: Gone Startup", "끊어진 바로 가기: Gone Common",
                                             "끊어진 바로 가기: Gone Menu", "끊어진 바로 가기: Gone Public"}));
  const Item& startup = items[0];
  EXPECT_EQ(startup.Detail, "시작프로그램 · 대상 없음: %ProgramFiles%\\Gone\\a.exe");
  EXPECT_TRUE(startup.Checked);
  EXPECT_EQ(startup.Files, 1);
  EXPECT_GT(startup.Size, 0);
  ASSERT_EQ(startup.Paths.size(), 1u);
  EXPECT_EQ(startup.Paths[0].Path, w.StartupFolder() + "/Gone Startup.lnk");
  EXPECT_EQ(startup.Paths[0].Size, startup.Size);
  EXPECT_FALSE(startup.Locked);
  EXPECT_EQ(items[2].Detail, "시작 메뉴 · 대상 없음: %ProgramFiles%\\Gone\\c.exe");
  EXPECT_EQ(items[3].Detail, "바탕 화면 · 대상 없음: %ProgramFiles%\\Gone\\e.exe");
  EXPECT_TRUE(items[1].Locked);
  EXPECT_TRUE(items[3].Locked);
  EXPECT_EQ(items[3].Note, "관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.");

  for (const Item& it : scanWinBroken(ctx(true))) EXPECT_FALSE(it.Locked) << it.Name;

  // The program is back: the shortcut is no longer broken.
  EXPECT_FALSE(startup.Paths[0].check());
  t.file("Program Files/Gone/a.exe");
  EXPECT_TRUE(errors::Is(startup.Paths[0].check(), errChanged));
}

TEST_F(BrokenTest, TheCleanMovesBrokenShortcutsToTheTrash) {
  const std::string gone = lnk(env.Win.Desktop, "Gone.lnk", u"%ProgramFiles%\\Gone\\a.exe");
  auto e = engine();
  const Report r = e->Scan();
  std::vector<std::string> ids;
  for (const Category& cat : r.Categories)
    if (cat.ID == "broken")
      for (const Item& it : cat.Items) ids.push_back(it.ID);
  ASSERT_EQ(ids.size(), 1u);
  const Result res = e->Clean(r, ids);
  EXPECT_TRUE(res.Skipped.empty()) << res.Skipped.front().Reason;
  EXPECT_FALSE(testing::exists(gone));
  EXPECT_GT(res.Trashed, 0);
}

}  // namespace
}  // namespace sorvo::clean
