#include "internal/clean/win/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clean/fake_system.h"
#include "internal/clean/test_support.h"
#include "internal/clean/win/fake_win.h"
#include "internal/clean/win/registry.h"
#include "tools/demohome_windows.h"

namespace sorvo::clean {
namespace {

using testing::exists;
using testing::TempDir;

constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kApproved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const char* kApprovedFolder =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder";

TEST(ApprovedData, TwelveBytesAsTheStartupManagerWritesThem) {
  EXPECT_EQ(approvedData(true, {}), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // 2024-01-01 00:00:00 UTC is 133485408000000000 intervals after 1601.
  const auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(1'704'067'200));
  const std::vector<uint8_t> off = approvedData(false, moment);
  ASSERT_EQ(off.size(), 12u);
  EXPECT_EQ(std::vector<uint8_t>(off.begin(), off.begin() + 4), (std::vector<uint8_t>{3, 0, 0, 0}));
  uint64_t ticks = 0;
  for (int i = 7; i >= 0; --i) ticks = ticks << 8 | off[4 + static_cast<size_t>(i)];
  EXPECT_EQ(ticks, 133'485'408'000'000'000u);
}

// A fake Windows drive with Run values and startup-folder files of every
// kind, the engine over it and its simulated registry.
class WinStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("ko");
    ASSERT_EQ(demo::buildWindowsHome(t.path(), false), "");
    open();
  }
  void open() {
    auto e = NewFor(t.path(), OS::Windows);
    ASSERT_TRUE(e);
    eng = *e;
    win = std::dynamic_pointer_cast<FakeWin>(eng->Win);
    ASSERT_NE(win, nullptr);
  }
  const StartupItem& byName(const StartupReport& r, const std::string& name) {
    for (const StartupItem& it : r.Items)
      if (it.Name == name) return it;
    ADD_FAILURE() << "no item " << name;
    static const StartupItem none;
    return none;
  }
  bool listed(const StartupReport& r, const std::string& name) {
    for (const StartupItem& it : r.Items)
      if (it.Name == name) return true;
    return false;
  }
  std::vector<uint8_t> approval(const std::string& root, const std::string& key, const std::string& name) {
    auto values = win->RegValues(root, key);
    if (values)
      for (const RegValue& v : *values)
        if (v.Name == name) return v.Bin;
    return {};
  }

  TempDir t;
  std::shared_ptr<Engine> eng;
  std::shared_ptr<FakeWin> win;
  const std::string startup = t / "Users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup";
};

TEST_F(WinStartup, ListsRunValuesAndStartupFilesWithTheirApprovalState) {
  win->SetValue("HKCU", kRun, {}, "Counter", kRegDWORD, "", 1, {});
  win->SetValue("HKCU", kRun, {}, "Plain", kRegSZ, "plain.exe --quiet", 0, {});
  const StartupReport r = eng->ScanStartup(false);
  EXPECT_TRUE(r.LoginRead);
  ASSERT_EQ(r.Groups.size(), 4u);
  EXPECT_EQ(r.Groups[1].Kind, "folder-user");
  EXPECT_FALSE(r.Groups[1].Hint.empty());
  EXPECT_FALSE(listed(r, "Counter")) << "a number is no command";
  EXPECT_FALSE(listed(r, "desktop")) << "the folder's own settings file";
  for (const StartupItem& it : r.Items) EXPECT_FALSE(it.Name.empty()) << "the default value is not listed";

  struct Want {
    const char* name;
    const char* kind;
    const char* status;
    bool toggle, selectable;
  } wants[] = {
      {"Spotify", "run-user", "on", true, false},       // approval 02 and zeros
      {"Calculator", "run-user", "off", true, false},   // approval 03 and a time
      {"Notepad", "run-user", "on", true, false},       // no approval data
      {"Plain", "run-user", "on", true, false},         // a bare name is never judged
      {"OldSync", "run-user", "broken", false, true},   // the program is gone
      {"OldHelper", "run-user", "broken", false, true},
      {"FinishSetup", "run-user", "on", false, false},  // RunOnce has no switch
      {"OldVendorAgent", "run-all", "broken", false, false},
      {"SecurityHealth", "run-all", "on", false, false},
      {"Vendor Agent", "folder-all", "broken", false, false},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    const StartupItem& it = byName(r, w.name);
    EXPECT_EQ(it.Kind, w.kind);
    EXPECT_EQ(it.Status, w.status);
    EXPECT_EQ(it.Toggle, w.toggle);
    EXPECT_EQ(it.Selectable, w.selectable);
    EXPECT_EQ(it.Checked, w.selectable);
  }
  EXPECT_EQ(byName(r, "FinishSetup").When, "다음 로그인 시 한 번 실행");
  EXPECT_EQ(byName(r, "Spotify").Path, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Spotify");
  EXPECT_EQ(byName(r, "Plain").Program, "plain.exe --quiet");
  EXPECT_EQ(byName(r, "OldVendorAgent").Note,
            "실행할 파일이 없습니다. 삭제된 프로그램의 항목입니다. 관리자 권한이 필요합니다. 관리자 권한으로 다시 "
            "시작하세요.");
  EXPECT_EQ(byName(r, "SecurityHealth").Note, "관리자 권한으로 다시 시작하면 변경할 수 있습니다.");
  EXPECT_EQ(r.Broken, 3);

  // Two shortcuts share the name Notepad: the Run value and the startup file.
  std::vector<std::string> folder;
  for (const StartupItem& it : r.Items)
    if (it.Kind == "folder-user") folder.push_back(it.Name + "=" + it.Status);
  EXPECT_EQ(folder, (std::vector<std::string>{"OldSync=broken", "Notepad=off"}));

  std::vector<int> order;
  for (const StartupItem& it : r.Items)
    order.push_back(it.Kind == "run-user" ? 0 : it.Kind == "folder-user" ? 1 : it.Kind == "run-all" ? 2 : 3);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(r.Items[0].Status, "broken") << "broken entries lead their group";
}

// A program runs when a process has its file's name, the last component of
// its Windows path (either slash separates), less the extension.
TEST_F(WinStartup, AnEntryWhoseProgramRunsIsShownRunning) {
  std::dynamic_pointer_cast<FakeSystem>(eng->Sys)->RunNames = {"Spotify", "notepad"};
  const StartupReport r = eng->ScanStartup(false);
  EXPECT_EQ(byName(r, "Spotify").Status, "running");  // %AppData%\Spotify\Spotify.exe
  EXPECT_EQ(byName(r, "Notepad").Status, "running");  // %windir%\notepad.exe
  EXPECT_EQ(byName(r, "Calculator").Status, "off") << "an entry switched off is off, running or not";
}

TEST_F(WinStartup, AsAdministratorTheMachineEntriesMayChange) {
  std::filesystem::remove_all(t.path());
  std::filesystem::create_directories(t.path());
  ASSERT_EQ(demo::buildWindowsHome(t.path(), true), "");
  open();
  const StartupReport r = eng->ScanStartup(false);
  EXPECT_TRUE(byName(r, "OldVendorAgent").Selectable);
  EXPECT_TRUE(byName(r, "Vendor Agent").Selectable);
  EXPECT_TRUE(byName(r, "SecurityHealth").Toggle);
  EXPECT_EQ(byName(r, "SecurityHealth").Note, "");
  StartupResult res = eng->RemoveStartup(r, {byName(r, "OldVendorAgent").ID, byName(r, "Vendor Agent").ID});
  EXPECT_EQ(res.Removed, (std::vector<std::string>{"OldVendorAgent", "Vendor Agent"}));
  EXPECT_FALSE(exists(t / "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/Vendor Agent.lnk"));
  auto run = win->RegValues("HKLM", kRun);
  ASSERT_TRUE(run);
  EXPECT_EQ(findValue(*run, "OldVendorAgent"), nullptr);
}

TEST_F(WinStartup, ASwitchWritesOnlyTheApprovalAndReadsItBack) {
  StartupReport r = eng->ScanStartup(false);
  ToggleResult off = eng->SetStartup(r, byName(r, "Notepad").ID, false);
  ASSERT_TRUE(off.Item);
  EXPECT_EQ(off.Reason, "");
  EXPECT_EQ(off.Item->Status, "off");
  EXPECT_EQ(off.Item->Note, "다음 로그인부터 실행되지 않습니다. 실행 중인 프로그램은 종료되지 않습니다.");
  const std::vector<uint8_t> data = approval("HKCU", kApproved, "Notepad");
  ASSERT_EQ(data.size(), 12u);
  EXPECT_EQ(data[0], 3);
  auto run = win->RegValues("HKCU", kRun);
  ASSERT_TRUE(run);
  EXPECT_NE(findValue(*run, "Notepad"), nullptr) << "nothing is deleted";

  ToggleResult on = eng->SetStartup(r, byName(r, "Calculator").ID, true);
  EXPECT_EQ(on.Item->Status, "on");
  EXPECT_EQ(on.Item->Note, "");
  EXPECT_EQ(approval("HKCU", kApproved, "Calculator"), approvedData(true, {}));

  ToggleResult file = eng->SetStartup(r, byName(r, "OldSync").ID, true);
  EXPECT_EQ(file.Reason, "changed") << "a broken entry has no switch";
  EXPECT_EQ(eng->SetStartup(r, byName(r, "FinishSetup").ID, false).Reason, "changed");

  const StartupReport again = eng->ScanStartup(false);
  EXPECT_EQ(byName(again, "Notepad").Kind, "run-user");
  EXPECT_EQ(byName(again, "Calculator").Status, "on");

  // The value was deleted after the scan.
  ASSERT_FALSE(win->RegDeleteValue("HKCU", kRun, "Spotify"));
  EXPECT_EQ(eng->SetStartup(r, byName(r, "Spotify").ID, false).Reason, "changed");
}

TEST_F(WinStartup, MachineEntriesNeedRights) {
  StartupReport r = eng->ScanStartup(false);
  // Made switchable by hand: the engine still refuses without rights.
  StartupItem& health = const_cast<StartupItem&>(byName(r, "SecurityHealth"));
  health.Toggle = true;
  ToggleResult res = eng->SetStartup(r, health.ID, false);
  EXPECT_EQ(res.Reason, "failed");
  ASSERT_TRUE(res.Item);
  EXPECT_TRUE(approval("HKLM", kApproved, "SecurityHealth").empty());

  // Made removable by hand: refused all the same.
  StartupItem& agent = const_cast<StartupItem&>(byName(r, "OldVendorAgent"));
  agent.Selectable = true;
  StartupResult removal = eng->RemoveStartup(r, {agent.ID});
  ASSERT_EQ(removal.Failed.size(), 1u);
  EXPECT_EQ(removal.Failed[0].Reason, "관리자 권한 필요");
  EXPECT_EQ(removal.BackupDir, "");
}

TEST_F(WinStartup, RemovalBacksUpRunValuesAndTrashesShortcuts) {
  const StartupReport r = eng->ScanStartup(false);
  // OldSync is both a Run value and a shortcut in the user's startup folder.
  std::string lnkID, valueID, helperID;
  for (const StartupItem& it : r.Items) {
    if (it.Name == "OldSync" && it.Kind == "folder-user") lnkID = it.ID;
    if (it.Name == "OldSync" && it.Kind == "run-user") valueID = it.ID;
    if (it.Name == "OldHelper") helperID = it.ID;
  }
  win->SetValue("HKCU", kApprovedFolder, {}, "OldSync.lnk", kRegBinary, "", 0, approvedData(false, {}));
  // OldHelper's program came back after the scan.
  t.file("Program Files/OldHelper/helper.dll", "MZ");

  StartupResult res =
      eng->RemoveStartup(r, {valueID, lnkID, helperID, byName(r, "Spotify").ID, byName(r, "OldVendorAgent").ID});
  EXPECT_EQ(res.Removed, (std::vector<std::string>{"OldSync", "OldSync"}));
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Name, "OldHelper");
  EXPECT_EQ(res.Failed[0].Reason, "검사 후 변경됨");
  auto run = win->RegValues("HKCU", kRun);
  ASSERT_TRUE(run);
  EXPECT_EQ(findValue(*run, "OldSync"), nullptr);
  EXPECT_NE(findValue(*run, "Spotify"), nullptr) << "a healthy entry is never removed";
  EXPECT_NE(findValue(*run, "OldHelper"), nullptr);
  EXPECT_TRUE(approval("HKCU", kApproved, "OldSync").empty()) << "its approval went with it";
  EXPECT_TRUE(approval("HKCU", kApprovedFolder, "OldSync.lnk").empty());
  EXPECT_FALSE(exists(startup + "/OldSync.lnk"));
  EXPECT_TRUE(exists(startup + "/Notepad.lnk"));

  ASSERT_FALSE(res.BackupDir.empty());
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(res.BackupDir)) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 3u) << "the Run value and both approvals; nothing of the refused";
  EXPECT_TRUE(files[0].starts_with("001")) << files[0];
  EXPECT_NE(files[0].find("Run"), std::string::npos) << files[0];
  EXPECT_NE(files[0].find("OldSync"), std::string::npos) << files[0];

}

TEST_F(WinStartup, AShortcutWhoseTargetCameBackStays) {
  const StartupReport r = eng->ScanStartup(false);
  std::string lnkID;
  for (const StartupItem& it : r.Items)
    if (it.Kind == "folder-user" && it.Status == "broken") lnkID = it.ID;
  ASSERT_FALSE(lnkID.empty());
  t.file("Program Files/OldSync/oldsync.exe", "MZ");
  StartupResult res = eng->RemoveStartup(r, {lnkID});
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Reason, "검사 후 변경됨");
  EXPECT_TRUE(exists(startup + "/OldSync.lnk"));

  // A value deleted since the scan counts as removed, with nothing to back up.
  std::string valueID;
  for (const StartupItem& it : r.Items)
    if (it.Kind == "run-user" && it.Name == "OldSync") valueID = it.ID;
  ASSERT_FALSE(win->RegDeleteValue("HKCU", kRun, "OldSync"));
  StartupResult gone = eng->RemoveStartup(r, {valueID});
  EXPECT_EQ(gone.Removed, std::vector<std::string>{"OldSync"});
  EXPECT_EQ(gone.BackupDir, "");
}

}  // namespace
}  // namespace sorvo::clean
