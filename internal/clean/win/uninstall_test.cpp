#include "internal/clean/win/uninstall.h"

#include <gtest/gtest.h>

#include "internal/clean/test_support.h"
#include "internal/clean/win/environment.h"
#include "internal/clean/win/fake_win.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

constexpr const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

TEST(ExpandWinEnv, ReplacesKnownNamesInAnyCase) {
  const Env env = WinEnv("/w");
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"%ProgramFiles%\\Acme\\a.exe", "/w/Program Files\\Acme\\a.exe"},
      {"%PROGRAMFILES(X86)%\\x", "/w/Program Files (x86)\\x"},
      {"%windir%|%SystemRoot%", "/w/Windows|/w/Windows"},
      {"%appdata% %LocalAppData% %UserProfile% %tmp% %AllUsersProfile%",
       "/w/Users/tester/AppData/Roaming /w/Users/tester/AppData/Local /w/Users/tester "
       "/w/Users/tester/AppData/Local/Temp /w/ProgramData"},
      {"%CommonProgramFiles%\\x", "/w/Program Files/Common Files\\x"},
      {"%Unknown%\\%ProgramW6432%", "%Unknown%\\/w/Program Files"},
      {"%a%b%ProgramData%", "%a%b/w/ProgramData"},
      {"100% sure %", "100% sure %"},
      {"%%ProgramData%%", "%/w/ProgramData%"},
  };
  for (const Case& c : cases) EXPECT_EQ(expandWinEnv(env, c.in), c.want) << c.in;
  EXPECT_EQ(expandWinEnv(Env{}, "%ProgramFiles%\\x"), "%ProgramFiles%\\x");  // no folder: kept as written
}

TEST(CmdExe, FindsTheProgramOfACommandLine) {
  const Env env = WinEnv("/w");
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"\"C:\\Program Files\\Acme\\acme.exe\" /tray", "C:\\Program Files\\Acme\\acme.exe"},
      {"  C:\\Program Files\\Acme\\acme.exe /tray", "C:\\Program Files\\Acme\\acme.exe"},
      {"C:\\Tools\\RUN.CMD\targ", "C:\\Tools\\RUN.CMD"},
      {"C:\\Tools\\setup.exe\"", "C:\\Tools\\setup.exe"},
      {"C:\\a.exe.bak\\b.bat", "C:\\a.exe.bak\\b.bat"},
      {"C:/Tools/no extension", "C:/Tools/no extension"},
      {"%ProgramFiles%\\Acme\\u.exe /S", "/w/Program Files\\Acme\\u.exe"},
      {"rundll32.exe \"C:\\Old\\tool.dll\",Start", "C:\\Old\\tool.dll"},
      {"C:\\Windows\\System32\\RunDll32.EXE C:\\Old\\tool.dll,Start", "C:\\Old\\tool.dll"},
      {"rundll32 shell32.dll,Control_RunDLL", ""},
      {"\"C:\\unterminated", ""},
      {"acme.exe /S", ""},
      {"\\\\server\\share\\a.exe", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cmdExe(env, c.in), c.want) << c.in;
}

TEST(Missing, OnlyWhatCertainlyIsNotThere) {
  TempDir t;
  t.file("Program Files/Acme/acme.exe");
  struct Case {
    std::string path;
    bool want;
  } cases[] = {
      {"", false},
      {"\\\\server\\share\\a.exe", false},
      {"relative\\a.exe", false},
      {"Z:\\Nowhere\\a.exe", false},  // the drive's root cannot be examined
      {t / "Program Files/Acme/acme.exe", false},
      {t / "Program Files/Acme/gone.exe", true},
      {t.path() + "/Program Files\\Acme\\acme.exe", false},  // either slash separates
      {t.path() + "/Program Files\\Acme\\gone.exe", true},
  };
  for (const Case& c : cases) EXPECT_EQ(missing(c.path), c.want) << c.path;
}

TEST(Gone, ProgramsOfTheWindowsFolderNeverAre) {
  TempDir t;
  t.file("Program Files/Acme/tool");
  const Env env = WinEnv(t.path());
  EXPECT_TRUE(gone(env, t / "Program Files/Acme/gone.exe"));
  EXPECT_FALSE(gone(env, t / "Program Files/Acme/tool"));
  EXPECT_TRUE(gone(env, t / "Program Files/Acme/none"));  // neither it nor none.exe is there
  EXPECT_FALSE(gone(env, t / "Windows/notepad.exe"));
  EXPECT_FALSE(gone(env, t.path() + "/WINDOWS\\notepad.exe"));
  EXPECT_TRUE(gone(env, t / "WindowsApps/x.exe"));  // not inside the Windows folder
}

// An uninstall entry of a program under the fake root.
void registerProgram(FakeWin& w, const std::string& root, const std::string& sub,
                     const std::vector<std::pair<std::string, std::string>>& strs,
                     const std::vector<std::pair<std::string, uint64_t>>& nums = {}) {
  const std::string key = std::string(kUninstall) + "\\" + sub;
  w.AddKey(root, key, {});
  for (const auto& [name, value] : strs) w.SetValue(root, key, {}, name, kRegSZ, value, 0, {});
  for (const auto& [name, value] : nums) w.SetValue(root, key, {}, name, kRegDWORD, "", value, {});
}

TEST(ReadUninstall, ReadsEveryLocationInOrder) {
  auto w = NewFakeWin();
  registerProgram(*w, "HKLM", "Zed", {{"DisplayName", " Zed "}});
  registerProgram(*w, "HKCU", "B",
                  {{"displayname", "Bee"},
                   {"Publisher", "\tB Corp "},
                   {"InstallLocation", " \"C:\\Bee\\\" "},
                   {"UninstallString", " u.exe "},
                   {"QuietUninstallString", "u.exe /S"},
                   {"DisplayIcon", "b.ico"},
                   {"ParentKeyName", "P"}},
                  {{"WindowsInstaller", 1}, {"SystemComponent", 2}, {"EstimatedSize", 1234}});
  registerProgram(*w, "HKCU", "A", {{"DisplayName", "Ay"}});
  w->AddKey("HKLM", "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old32", {});
  const std::vector<uninstEntry> entries = readUninstall(*w);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Sub, "A");
  const uninstEntry& b = entries[1];
  EXPECT_EQ(b.Root, "HKCU");
  EXPECT_EQ(b.Key, std::string(kUninstall) + "\\B");
  EXPECT_EQ(b.DisplayName, "Bee");
  EXPECT_EQ(b.Publisher, "B Corp");
  EXPECT_EQ(b.InstallLocation, "C:\\Bee\\");
  EXPECT_EQ(b.UninstallString, " u.exe ");
  EXPECT_EQ(b.QuietCmd, "u.exe /S");
  EXPECT_EQ(b.Icon, "b.ico");
  EXPECT_EQ(b.ParentKey, "P");
  EXPECT_TRUE(b.WindowsInstaller);
  EXPECT_FALSE(b.SysComp);
  EXPECT_EQ(b.EstimatedKB, 1234u);
  EXPECT_EQ(entries[2].DisplayName, "Zed");
  EXPECT_EQ(entries[3].Root, "HKLM");
  EXPECT_EQ(entries[3].Sub, "Old32");
}

TEST(BrokenEntry, OnlyAProgramWhoseFilesAreAllGone) {
  TempDir t;
  t.file("Program Files/Kept/kept.exe");
  t.file("Program Files/IconOnly/icon.exe");
  const Env env = WinEnv(t.path());
  const uninstEntry gone{.DisplayName = "Old",
                         .UninstallString = "\"%ProgramFiles%\\Old\\uninst.exe\" /S",
                         .InstallLocation = "%ProgramFiles%\\Old"};
  // The entry with one change made by edit.
  auto with = [&](auto edit) {
    uninstEntry e = gone;
    edit(e);
    return e;
  };
  struct Case {
    const char* what;
    uninstEntry entry;
    bool want;
  } cases[] = {
      {"all gone", gone, true},
      {"no name", with([](auto& e) { e.DisplayName.clear(); }), false},
      {"installer package", with([](auto& e) { e.WindowsInstaller = true; }), false},
      {"system component", with([](auto& e) { e.SysComp = true; }), false},
      {"update", with([](auto& e) { e.ParentKey = "KB1"; }), false},
      {"msiexec", with([](auto& e) { e.UninstallString = "MsiExec.exe /X{1234}"; }), false},
      {"uninstaller there", with([](auto& e) { e.UninstallString = "%ProgramFiles%\\Kept\\kept.exe"; }), false},
      {"relative uninstaller", with([](auto& e) { e.UninstallString = "uninst.exe"; }), false},
      {"install folder there", with([](auto& e) { e.InstallLocation = "%ProgramFiles%\\Kept"; }), false},
      {"icon program there", with([](auto& e) { e.Icon = "%ProgramFiles%\\IconOnly\\icon.exe,0"; }), false},
      {"quoted icon program there", with([](auto& e) { e.Icon = "\"%ProgramFiles%\\IconOnly\\icon.exe\", -3"; }),
       false},
      {"icon gone", with([](auto& e) { e.Icon = "%ProgramFiles%\\Old\\old.exe,0"; }), true},
      {"uninstaller on an absent drive", with([](auto& e) { e.UninstallString = "Q:\\Old\\u.exe"; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(brokenEntry(env, c.entry), c.want) << c.what;
}

TEST(AddWinInstalled, NamesEveryProgramStillThere) {
  TempDir t;
  for (const char* rel : {"Program Files/Vendor/Product/bin", "Program Files (x86)/Old32",
                          "Users/tester/AppData/Local/Programs/UserTool", "Program Files/Kept/kept.exe"})
    t.dir(rel);
  const Env env = WinEnv(t.path());
  auto w = NewFakeWin();
  registerProgram(*w, "HKCU", "Kept",
                  {{"DisplayName", "Kept Editor"},
                   {"Publisher", "Northwind Traders Software Ltd"},
                   {"InstallLocation", "D:\\Apps\\Keeper\\"},
                   {"UninstallString", "%ProgramFiles%\\Kept\\kept.exe"},
                   {"DisplayIcon", "\"%ProgramFiles%\\IconHome\\k.exe\",0"}});
  registerProgram(*w, "HKCU", "Removed",
                  {{"DisplayName", "Removed Thing"}, {"UninstallString", "%ProgramFiles%\\Removed\\u.exe"}});
  w->Pkgs = {{.Name = "Contoso.PhotoViewer"}, {.Name = ".odd"}};
  Installed installed;
  addWinInstalled(env, *w, installed);
  for (const char* name : {"Kept Editor", "Northwind", "Traders", "Keeper", "IconHome", "Vendor", "Product", "Old32",
                           "UserTool", "Contoso.PhotoViewer", "PhotoViewer"})
    EXPECT_TRUE(installed.UsesName(name)) << name;
  for (const char* name : {"Removed Thing", "Fabrikam"}) EXPECT_FALSE(installed.UsesName(name)) << name;
}

}  // namespace
}  // namespace sorvo::clean
