#include "internal/clean/win/win_uninstall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "internal/clean/engine.h"
#include "internal/clean/fake_system.h"
#include "internal/clean/test_support.h"
#include "internal/clean/win/environment.h"
#include "internal/clean/win/fake_win.h"

namespace sorvo::clean {
namespace {

using testing::exists;
using testing::TempDir;

constexpr const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

TEST(WinAppStem, DropsVersionsArchitecturesAndParentheses) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Acme Photo 3.2 (x64)", "Acme Photo"},
      {"Mozilla Firefox (x64 ko)", "Mozilla Firefox"},
      {"  Tool version 10.4.1  ", "Tool"},
      {"Viewer v2.0 x86", "Viewer"},
      {"Backup_1.2.3", "Backup"},
      {"Player 64-bit", "Player"},
      {"7-Zip 23.01 (x64)", "7-Zip"},
      {"Studio 2024", "Studio 2024"},  // no dotted version
      {"(x64)", "(x64)"},              // all suffix: kept
      {"A 1.0 x86 2.0 x64", "A 1.0"},  // three rounds at most
  };
  for (const Case& c : cases) EXPECT_EQ(winAppStem(c.in), c.want) << c.in;
}

TEST(UninstallCommand, TurnsAnInstallerPackagesRepairIntoItsRemoval) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  MsiExec.exe /I{90160000-0011} ", "MsiExec.exe /X{90160000-0011}"},
      {"msiexec /i  {ABC} /qn", "msiexec /X{ABC} /qn"},
      {"msiexec /I /quiet", "msiexec /I /quiet"},
      {"\"C:\\Acme\\setup.exe\" /I{ABC}", "\"C:\\Acme\\setup.exe\" /I{ABC}"},  // no installer package
  };
  for (const Case& c : cases) EXPECT_EQ(uninstallCommand(uninstEntry{.UninstallString = c.in}), c.want) << c.in;
}

TEST(WinNeedsAdmin, SharedFoldersAndWhatIsInThem) {
  const Env env = WinEnv("/w");
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"/w/Program Files", true},
      {"/w/program files/Acme", true},
      {"/w/Program Files (x86)\\Acme", true},
      {"/w/ProgramData/Acme", true},
      {"/w/Windows/Temp/x", true},
      {"/w/Users/Public/Desktop/a.lnk", true},
      {"/w/Program FilesX/Acme", false},
      {"/w/Users/tester/AppData/Roaming/Acme", false},
  };
  for (const Case& c : cases) EXPECT_EQ(winNeedsAdmin(env, c.path), c.want) << c.path;
}

TEST(WinUnderPrograms, OnlyOneLevelBelowAProgramsFolder) {
  const Env env = WinEnv("/w");
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"/w/Program Files/Acme", true},
      {"/w/Program Files/Acme/", true},
      {"/w/Program Files (x86)/Acme", true},
      {"/w/Users/tester/AppData/Local/Programs/Tool", true},
      {"/w/Program Files/Acme/Bin", false},
      {"/w/Program Files", false},
      {"/w/Program Files/Common Files", false},  // shared
      {"/w/Program Files/../Users", false},
      {"/w/ProgramData/Acme", false},
      {"/w/Users/tester/AppData/Local/Tool", false},
  };
  for (const Case& c : cases) EXPECT_EQ(winUnderPrograms(env, c.path), c.want) << c.path;
}

// A simulated Windows on a fake drive: files, registry and the engine.
class WinUninstaller : public ::testing::Test {
 protected:
  struct Machine final : FakeSystem, FakeWin {};

  void SetUp() override {
    i18n::Set("ko");
    env = WinEnv(drive.path());
    sys->Home = env.Home;
  }
  std::shared_ptr<Engine> eng() {
    if (!eng_) eng_ = NewWith(sys, {}, env);
    return eng_;
  }
  // An uninstall entry under HKCU with the given values.
  void entry(const std::string& sub, const std::vector<std::pair<std::string, std::string>>& strs,
             const std::vector<std::pair<std::string, uint64_t>>& nums = {}, const std::string& root = "HKCU") {
    const std::string key = std::string(kUninstall) + "\\" + sub;
    for (const auto& [name, value] : strs) sys->SetValue(root, key, {}, name, kRegSZ, value, 0, {});
    for (const auto& [name, value] : nums) sys->SetValue(root, key, {}, name, kRegDWORD, "", value, {});
  }
  std::string file(const std::string& rel, size_t bytes = 4096) { return drive.file(rel, std::string(bytes, 'x')); }
  static const UApp* named(const UninstallReport& r, const std::string& name) {
    for (const UApp& a : r.Apps)
      if (a.Name == name) return &a;
    return nullptr;
  }

  TempDir drive;
  Env env;
  std::shared_ptr<Machine> sys = std::make_shared<Machine>();

 private:
  std::shared_ptr<Engine> eng_;
};

TEST_F(WinUninstaller, ListsRegisteredProgramsButNotRuntimesUpdatesOrItself) {
  entry("Acme", {{"DisplayName", "Acme Photo 3.2"}, {"Publisher", "AcmeSoft"}, {"UninstallString", "u.exe"}},
        {{"EstimatedSize", 2048}});
  entry("AcmeCopy", {{"DisplayName", "ACME PHOTO 3.2"}, {"UninstallString", "u.exe"}});  // listed once
  entry("VC", {{"DisplayName", "Microsoft Visual C++ 2015 Redistributable"}, {"UninstallString", "u.exe"}});
  entry("Net", {{"DisplayName", "Microsoft .NET Runtime"}, {"UninstallString", "u.exe"}});
  entry("Desk", {{"DisplayName", "Microsoft Windows Desktop Runtime - 8.0"}, {"UninstallString", "u.exe"}});
  entry("SDK", {{"DisplayName", "Windows Software Development Kit - 10"}, {"UninstallString", "u.exe"}});
  entry("Self", {{"DisplayName", "Sorvo"}, {"UninstallString", "u.exe"}});
  entry("Sys", {{"DisplayName", "Driver"}, {"UninstallString", "u.exe"}}, {{"SystemComponent", 1}});
  entry("KB1", {{"DisplayName", "Update"}, {"ParentKeyName", "OS"}, {"UninstallString", "u.exe"}});
  entry("Blank", {{"DisplayName", "No Uninstaller"}, {"UninstallString", "   "}});
  entry("Nameless", {{"UninstallString", "u.exe"}});

  const UninstallReport r = eng()->ScanUninstall();
  ASSERT_EQ(r.Apps.size(), 1u);
  const UApp& a = r.Apps[0];
  EXPECT_EQ(a.Name, "Acme Photo 3.2");
  EXPECT_EQ(a.BundleID, "Acme");
  EXPECT_EQ(a.Vendor, "AcmeSoft");
  EXPECT_EQ(a.AppSize, 2048 * 1024);
  EXPECT_TRUE(a.NoUsage);
  EXPECT_EQ(a.ID, "u/0");
  ASSERT_TRUE(a.win);
  EXPECT_EQ(eng()->UninstallIcon(r, "u/0"), "");
}

TEST_F(WinUninstaller, AnInstallFolderDirectlyUnderProgramsIsMeasured) {
  file("Program Files/Acme/acme.exe", 40000);
  file("Program Files/Tools/Bin/tool.exe", 40000);
  entry("Acme", {{"DisplayName", "Acme"}, {"InstallLocation", "%ProgramFiles%\\Acme\\"}, {"UninstallString", "u.exe"}});
  entry("Tool", {{"DisplayName", "Tool"}, {"InstallLocation", "%ProgramFiles%\\Tools\\Bin"}, {"UninstallString", "u.exe"}});
  const UninstallReport r = eng()->ScanUninstall();
  const UApp* acme = named(r, "Acme");
  ASSERT_TRUE(acme);
  EXPECT_EQ(acme->Path, drive / "Program Files/Acme");
  EXPECT_GE(acme->AppSize, 40000);
  EXPECT_EQ(named(r, "Tool")->AppSize, 0);
}

TEST_F(WinUninstaller, LeftoversNamedLikeTheProgramOrInsideItsMakersFolder) {
  const std::string roaming = drive.dir("Users/tester/AppData/Roaming/Acme Photo");
  file("Users/tester/AppData/Roaming/Acme Photo/settings.ini");
  const std::string vendor = drive.dir("Users/tester/AppData/Local/AcmeSoft/AcmePhoto");
  drive.dir("Users/tester/AppData/Local/AcmeSoft/Other");
  const std::string shared = drive.dir("ProgramData/Acme-Photo");
  file("Users/tester/AppData/LocalLow/Acme Photo", 10);  // a file
  std::filesystem::create_directory_symlink(roaming, drive / "Users/tester/AppData/LocalLow/AcmePhoto");
  const uninstEntry e{.DisplayName = "Acme Photo 3.2 (x64)", .Publisher = "AcmeSoft"};
  std::vector<std::string> got;
  for (const Target& t : winAppLeftovers(env, e)) got.push_back(t.Path);
  EXPECT_EQ(got, (std::vector<std::string>{roaming, vendor, shared}));
  EXPECT_GT(winAppLeftovers(env, e)[0].Size, 0);
  // Names too short or too common to tell a program by.
  for (const char* name : {"Go 1.2", "Helper", "Microsoft 2.0"})
    EXPECT_EQ(winAppLeftovers(env, uninstEntry{.DisplayName = name}).size(), 0u) << name;
}

TEST_F(WinUninstaller, ARunningProgramIsNotedAndSkipped) {
  entry("Acme", {{"DisplayName", "Acme Photo 3.2"}, {"UninstallString", "u.exe"}});
  sys->RunNames = {"Acme Photo"};
  const UninstallReport r = eng()->ScanUninstall();
  ASSERT_EQ(r.Apps.size(), 1u);
  EXPECT_TRUE(r.Apps[0].Running);
  EXPECT_EQ(r.Apps[0].Note, "실행 중인 앱입니다. 앱을 종료한 후 삭제하세요.");
  const UninstallResult res = eng()->RemoveUninstall(r, {"u/0"});
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Reason, "실행 중");
  EXPECT_TRUE(sys->Ran.empty());
}

TEST_F(WinUninstaller, ASuccessfulUninstallerThenLeftoversAndTheInstallFolderToTheTrash) {
  const std::string programs = "Users/tester/AppData/Local/Programs/Acme Photo";
  file(programs + "/unins000.exe", 50000);
  const std::string roaming = drive.dir("Users/tester/AppData/Roaming/Acme Photo");
  file("Users/tester/AppData/Roaming/Acme Photo/settings.ini", 8000);
  drive.dir("ProgramData/Acme Photo");  // shared by all users
  const std::string cmd = "\"%LocalAppData%\\Programs\\Acme Photo\\unins000.exe\" /S";
  entry("Acme", {{"DisplayName", "Acme Photo"}, {"InstallLocation", "%LocalAppData%\\Programs\\Acme Photo"},
                 {"UninstallString", cmd}});
  entry("Other", {{"DisplayName", "Other"}, {"UninstallString", "\"%ProgramFiles%\\Other\\u.exe\""}});
  sys->RunEffects[cmd] = [this] { (void)sys->RegDeleteKey("HKCU", std::string(kUninstall) + "\\Acme"); };

  const UninstallReport r = eng()->ScanUninstall();
  const UApp* a = named(r, "Acme Photo");
  ASSERT_TRUE(a);
  const UninstallResult res = eng()->RemoveUninstall(r, {a->ID});
  EXPECT_EQ(sys->Ran, std::vector<std::string>{cmd}) << "the registry's text, handed over as it is";
  EXPECT_EQ(res.Removed, std::vector<std::string>{"Acme Photo"});
  // Without administrator rights the folder of all users stays.
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Reason, "잔여 파일 1개 이동 실패");
  EXPECT_EQ(res.Bytes, a->AppSize + a->Leftovers[0].Size);
  EXPECT_TRUE(exists(drive / "Users/tester/.Trash/Acme Photo"));
  EXPECT_FALSE(exists(roaming));
  EXPECT_TRUE(exists(drive / "ProgramData/Acme Photo"));
  EXPECT_FALSE(exists(drive / programs));
  EXPECT_TRUE(exists(drive / "Users/tester/.Trash/Acme Photo 2")) << "the install folder";
}

// The parts of a suite registered with one install folder: the first one
// uninstalled leaves the folder to the others.
TEST_F(WinUninstaller, AnInstallFolderAnotherProgramStillUsesStays) {
  const std::string folder = "Users/tester/AppData/Local/Programs/Acme";
  file(folder + "/unins000.exe");
  file(folder + "/Video/video.exe");
  const std::string cmd = "\"%LocalAppData%\\Programs\\Acme\\unins000.exe\" /photo";
  entry("Photo", {{"DisplayName", "Acme Photo"}, {"InstallLocation", "%LocalAppData%\\Programs\\Acme"},
                  {"UninstallString", cmd}});
  entry("Video", {{"DisplayName", "Acme Video"}, {"InstallLocation", "%LocalAppData%\\programs\\acme\\Video"},
                  {"UninstallString", "\"%LocalAppData%\\Programs\\Acme\\unins000.exe\" /video"}});
  sys->RunEffects[cmd] = [this] { (void)sys->RegDeleteKey("HKCU", std::string(kUninstall) + "\\Photo"); };

  const UninstallReport r = eng()->ScanUninstall();
  const UninstallResult res = eng()->RemoveUninstall(r, {named(r, "Acme Photo")->ID});
  EXPECT_EQ(res.Removed, std::vector<std::string>{"Acme Photo"});
  EXPECT_TRUE(res.Failed.empty());
  EXPECT_TRUE(exists(drive / (folder + "/Video/video.exe")));
}

TEST_F(WinUninstaller, AMissingUninstallerRunsNothingAndOneThatLeavesTheProgramKeepsEverything) {
  file("Program Files/Stays/u.exe");
  const std::string data = drive.dir("Users/tester/AppData/Roaming/Stays Here");
  entry("Gone", {{"DisplayName", "Gone Tool"}, {"UninstallString", "\"%ProgramFiles%\\Gone\\u.exe\""}});
  entry("Stays", {{"DisplayName", "Stays Here"}, {"UninstallString", "\"%ProgramFiles%\\Stays\\u.exe\""}});
  entry("Msi", {{"DisplayName", "Package"}, {"UninstallString", "MsiExec.exe /I{ABC}"}});
  const UninstallReport r = eng()->ScanUninstall();
  std::vector<std::string> ids;
  for (const UApp& a : r.Apps) ids.push_back(a.ID);
  const UninstallResult res = eng()->RemoveUninstall(r, ids);
  std::map<std::string, std::string> reasons;
  for (const Skip& s : res.Failed) reasons[s.Name] = s.Reason;
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{
                         {"Gone Tool", "제거 프로그램 없음"}, {"Stays Here", "제거되지 않음"}, {"Package", "제거되지 않음"}}));
  EXPECT_TRUE(res.Removed.empty());
  std::vector<std::string> ran = sys->Ran;
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"\"%ProgramFiles%\\Stays\\u.exe\"", "MsiExec.exe /X{ABC}"}));
  EXPECT_TRUE(exists(data));
}

}  // namespace
}  // namespace sorvo::clean
