// The Windows security-programs tool over a simulated Windows in a temporary
// fake root: the tables, the search, the report and the removal.

#include "internal/clean/win/win_security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "internal/clean/engine.h"
#include "internal/clean/fake_system.h"
#include "internal/clean/test_support.h"
#include "internal/clean/text.h"
#include "internal/clean/win/environment.h"
#include "internal/clean/win/fake_win.h"
#include "internal/clean/win/rules.h"
#include "internal/clean/win/uninstall.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kUninstall32 = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Both sides of the simulated machine in one object, as the platform builds it.
struct simulated final : FakeSystem, FakeWin {};

TEST(WinSecTables, ProductsMatchTheirFirstRowAndNeverAhnLabsOtherProductsNorCertificates) {
  struct Case {
    const char* name;
    const char* fragment;  // nullptr: no match
  } cases[] = {
      {"TouchEn nxKey with E2E", "touchen nxkey"},
      {"TouchEn Key", "touchen key"},
      {"TouchEnEx", "touchen"},
      {"AhnLab Safe Transaction", "ahnlab safe transaction"},
      {"AhnLab Online Security", "ahnlab online security"},
      {"AhnLab V3 Lite", nullptr},
      {"AhnLab ASTx Updater", nullptr},  // an AhnLab name decides by AhnLab's rule alone
      {"ASTx", "astx"},
      {"Veraport NPKI Helper", nullptr},
      {"Wizvera Veraport G3", "veraport"},
      {"CrossEX Service", "crossex"},
      {"Printmade3", "printmade"},
      {"RAON K Hybrid", "raon k"},
      {"Interezen IPinside", "ipinside"},
      {"Notepad++", nullptr},
  };
  for (const Case& c : cases) {
    const winSecRow* row = winSecMatch(c.name);
    if (!c.fragment) {
      EXPECT_EQ(row, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->fragment, c.fragment) << c.name;
  }
  EXPECT_TRUE(winSecMatch("Veraport")->last);
  EXPECT_TRUE(winSecMatch("CrossWarp EX")->last);
  EXPECT_FALSE(winSecMatch("Delfino G3")->last);
  EXPECT_EQ(winSecMatch("Printmade3")->vendor, "");
  EXPECT_EQ(winSecMatch("INISAFE CrossWeb EX")->vendor, "이니텍");
}

TEST(WinSecTables, FoldersAndInstallers) {
  for (auto [path, want] : std::initializer_list<std::pair<const char*, bool>>{
           {"C:\\Program Files (x86)\\Wizvera\\Veraport20", true},
           {"/r/Program Files (x86)/AhnLab/Safe Transaction", true},
           {"/r/Program Files/AhnLab/V3 Lite", false},
           {"/r/ProgramData/Inca Internet/nos", true},
           {"/r/Program Files/TouchEn nxKey", true},
           {"/r/Program Files/Acme/bin", false},
       })
    EXPECT_EQ(isSecFolder(path), want) << path;
  for (auto [name, want] : std::initializer_list<std::pair<const char*, bool>>{
           {"touchen_nxkey_installer_32bit.exe", true},
           {"veraport-setup.msi", true},
           {"nos_setup.exe", true},
           {"inis_ex_setup.zip", true},
           {"report.zip", false},
           {"veraport-setup.msi.txt", false},
           {"delfino.dmg", false},
       })
    EXPECT_EQ(isWinInstallerName(name), want) << name;
}

TEST(WinSecSafe, OnlyInsideTheProgramDataAndDownloadFoldersNeverThemNorWindowsNorCertificates) {
  TempDir t;
  const Env env = WinEnv(t.path());
  t.file("ProgramData/Vendor/NPKI/cert.der");
  t.file("ProgramData/Other/a.txt");
  struct Case {
    std::string path;
    bool safe;
  } cases[] = {
      {"", false},
      {"Program Files/Wizvera", false},
      {"\\\\server\\share\\Wizvera", false},
      {env.Win.ProgramFiles, false},
      {env.Win.ProgramFiles + "/", false},
      {env.Win.ProgramFiles + "/Common Files", false},
      {env.Win.ProgramFilesX86 + "/common files", false},
      {env.Home, false},
      {env.SysRoot, false},
      {env.Win.Downloads, false},
      {env.Win.Windir + "/System32", false},
      {env.Home + "/Documents/a.txt", false},
      {env.Win.ProgramFiles + "/Wizvera", true},
      {t.path() + "\\Program Files\\Wizvera\\Delfino", true},
      {lowerCase(env.Win.ProgramFiles) + "/wizvera", true},
      {env.Win.LocalLow + "/Innorix", true},
      {env.Win.Downloads + "/veraport-setup.msi", true},
      {env.Win.AppData + "/NPKI", false},
      {env.Win.AppData + "/Vendor\\npki\\x", false},
      {env.Win.ProgramData + "/Vendor", false},  // holds a certificate folder
      {env.Win.ProgramData + "/Other", true},
  };
  for (const Case& c : cases) EXPECT_EQ(winSecSafe(env, c.path), c.safe) << c.path;
}

TEST(WinUninstall, CommandsAndAdministratorPlaces) {
  for (auto [stored, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {"  MsiExec.exe /I{90160000-0011}  ", "MsiExec.exe /X{90160000-0011}"},
           {"msiexec /qb /i {AB} /norestart", "msiexec /qb /X{AB} /norestart"},
           {"msiexec /x{AB}", "msiexec /x{AB}"},
           {"\"C:\\Tools\\setup.exe\" /I{AB}", "\"C:\\Tools\\setup.exe\" /I{AB}"},
       })
    EXPECT_EQ(uninstallCommand(uninstEntry{.UninstallString = stored}), want) << stored;
  TempDir t;
  const Env env = WinEnv(t.path());
  for (auto [path, want] : std::initializer_list<std::pair<std::string, bool>>{
           {env.Win.ProgramFiles, true},
           {lowerCase(env.Win.ProgramData) + "/wizvera", true},
           {env.Win.PublicDesktop + "/x.lnk", true},
           {env.Win.ProgramFiles + " Old/x", false},
           {env.Win.AppData + "/Wizvera", false},
       })
    EXPECT_EQ(winNeedsAdmin(env, path), want) << path;
}

class WinSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("ko");
    sys->Home = env.Home;
    sys->FullDisk = true;
  }

  std::shared_ptr<Engine> engine(bool admin) {
    sys->Admin = admin;
    return NewWith(sys, WinRules(), env);
  }
  void value(const std::string& root, const std::string& key, const std::string& name, const std::string& text) {
    sys->SetValue(root, key, {}, name, kRegSZ, text, 0, {});
  }
  // An uninstall entry; an empty uninstaller leaves the value out.
  void entry(const std::string& root, const std::string& sub, const std::string& name, const std::string& uninstaller,
             const std::string& location = "") {
    const std::string key = (root == "HKCU" ? kUninstall : kUninstall32) + "\\" + sub;
    value(root, key, "DisplayName", name);
    value(root, key, "Publisher", "Maker of " + name);
    if (!uninstaller.empty()) value(root, key, "UninstallString", uninstaller);
    if (!location.empty()) value(root, key, "InstallLocation", location);
  }
  std::string keyOf(const std::string& root, const std::string& sub) const {
    return (root == "HKCU" ? kUninstall : kUninstall32) + "\\" + sub;
  }
  static const SecProgram* program(const std::vector<SecProgram>& list, const std::string& key) {
    for (const SecProgram& p : list)
      if (p.Key == key) return &p;
    return nullptr;
  }
  static std::vector<std::string> paths(const SecProgram& p) {
    std::vector<std::string> out;
    for (const Target& t : p.Paths) out.push_back(t.Path);
    return out;
  }
  static std::vector<std::string> keys(const std::vector<SecProgram>& list) {
    std::vector<std::string> out;
    for (const SecProgram& p : list) out.push_back(p.Key);
    return out;
  }

  TempDir t;
  Env env = WinEnv(t.path());
  std::shared_ptr<simulated> sys = std::make_shared<simulated>();
};

TEST_F(WinSecurityTest, RegisteredProgramsTakeTheirInstallFolderOrTheirUninstallersFolder) {
  t.file("Program Files (x86)/RaonSecure/TouchEn nxKey/uninstall.exe");
  t.file("Program Files (x86)/RaonSecure/TouchEn nxKey/nxkey.dll", std::string(5000, 'k'));
  t.file("Program Files/Acme Tools/uninstall.exe");
  t.file("Program Files/AhnLab/V3 Lite/Uninst.exe");
  t.file("ProgramData/Wizvera/Veraport/veraport.exe");
  // Its install folder is the program folder itself: never a path; the
  // uninstaller's folder names the product.
  entry("HKLM", "TouchEn", "TouchEn nxKey with E2E",
        "\"%ProgramFiles(x86)%\\RaonSecure\\TouchEn nxKey\\uninstall.exe\" /S", "%ProgramFiles(x86)%");
  // An uninstaller in a folder that names no maker gives no path.
  entry("HKCU", "Keysharp", "KeySharp CertRelay", "%ProgramFiles%\\Acme Tools\\uninstall.exe");
  entry("HKLM", "Veraport", "Veraport", "%ProgramFiles(x86)%\\Wizvera\\Veraport20\\unins000.exe",
        "\"%ProgramData%\\Wizvera\\Veraport\\\"");
  entry("HKLM", "Veraport again", "VERAPORT", "");
  entry("HKLM", "V3", "AhnLab V3 Lite", "\"%ProgramFiles%\\AhnLab\\V3 Lite\\Uninst.exe\"");
  sys->SetValue("HKCU", keyOf("HKCU", "Keysharp"), {}, "EstimatedSize", kRegDWORD, "", 2048, {});

  const auto eng = engine(false);
  const std::vector<SecProgram> found = winFindSecurity(*eng);
  ASSERT_EQ(keys(found), (std::vector<std::string>{"win:HKCU\\" + keyOf("HKCU", "Keysharp"),
                                                   "win:HKLM\\" + keyOf("HKLM", "TouchEn"),
                                                   "win:HKLM\\" + keyOf("HKLM", "Veraport")}));
  const SecProgram& keysharp = found[0];
  EXPECT_EQ(keysharp.Kind, "program");
  EXPECT_TRUE(keysharp.Installed);
  EXPECT_EQ(keysharp.Vendor, "라온시큐어");
  EXPECT_EQ(keysharp.Desc, "공동인증서");
  EXPECT_TRUE(keysharp.Paths.empty());
  EXPECT_EQ(keysharp.Size, 2048 * 1024) << "the registered size stands in";
  EXPECT_FALSE(keysharp.needAdmin);
  EXPECT_TRUE(keysharp.Selectable);
  EXPECT_EQ(keysharp.Note, "");

  const SecProgram& touchen = found[1];
  EXPECT_EQ(paths(touchen), std::vector<std::string>{t / "Program Files (x86)/RaonSecure/TouchEn nxKey"});
  EXPECT_GE(touchen.Size, 5000);
  EXPECT_EQ(touchen.Files, 2);
  EXPECT_EQ(touchen.Uninstaller, "\"%ProgramFiles(x86)%\\RaonSecure\\TouchEn nxKey\\uninstall.exe\" /S");
  ASSERT_NE(touchen.winEntry, nullptr);
  EXPECT_EQ(touchen.winEntry->Root, "HKLM");
  // Without rights a registered program stays selectable: its uninstaller
  // removes it; only its leftovers want an administrator.
  EXPECT_TRUE(touchen.needAdmin);
  EXPECT_TRUE(touchen.Selectable);
  EXPECT_TRUE(touchen.Checked);
  EXPECT_EQ(touchen.Note, "제거 후 남은 파일을 정리하려면 관리자 권한이 필요합니다.");

  const SecProgram& veraport = found[2];
  EXPECT_EQ(paths(veraport), std::vector<std::string>{t / "ProgramData/Wizvera/Veraport"});
  EXPECT_TRUE(veraport.last);
  EXPECT_EQ(veraport.Uninstaller, "") << "its uninstaller is gone";
  EXPECT_EQ(veraport.Vendor, "위즈베라");

  // With rights nothing needs saying.
  const std::vector<SecProgram> asAdmin = winFindSecurity(*engine(true));
  EXPECT_EQ(program(asAdmin, touchen.Key)->Note, "");
}

TEST(WinSecFakeRoot, TheFoldersHoldingTheFakeRootNeverMakeAnUninstallersFolderAMakers) {
  TempDir t;
  const std::string root = t.dir("touchen-lab");
  auto sys = std::make_shared<simulated>();
  const Env env = WinEnv(root);
  sys->Home = env.Home;
  t.file("touchen-lab/Program Files/Acme Tools/uninstall.exe");
  sys->SetValue("HKCU", kUninstall + "\\Keysharp", {}, "DisplayName", kRegSZ, "KeySharp biz", 0, {});
  sys->SetValue("HKCU", kUninstall + "\\Keysharp", {}, "UninstallString", kRegSZ,
                "%ProgramFiles%\\Acme Tools\\uninstall.exe", 0, {});
  const std::vector<SecProgram> found = winFindSecurity(*NewWith(sys, WinRules(), env));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].Paths.empty());
}

TEST_F(WinSecurityTest, VendorFoldersAreSplitAroundTakenPathsAndCertificateFolders) {
  t.file("ProgramData/Wizvera/Veraport/veraport.exe");
  t.file("ProgramData/Wizvera/Delfino/delfino.exe");
  t.file("ProgramData/Wizvera/desktop.ini");
  t.file("Program Files/printmade/pm.dll");
  t.file("Program Files/AhnLab/V3 Lite/v3.exe");
  t.file("Program Files (x86)/AhnLab/Safe Transaction/astx.exe");
  t.file("Program Files (x86)/AhnLab/ASTx/a.dat");
  t.file("Users/tester/AppData/Roaming/raonsecure/keysharp.ini");
  t.file("Users/tester/AppData/Roaming/raonsecure/NPKI/yessign/signCert.der");
  t.file("Users/tester/AppData/LocalLow/NPKI/kica/signCert.der");
  t.file("Users/tester/AppData/Local/Acme/a.txt");
  entry("HKLM", "Veraport", "Veraport", "\"%ProgramData%\\Wizvera\\Veraport\\unins000.exe\"",
        "%ProgramData%\\Wizvera\\Veraport");

  const std::vector<SecProgram> found = winFindSecurity(*engine(false));
  ASSERT_EQ(keys(found), (std::vector<std::string>{"win:HKLM\\" + keyOf("HKLM", "Veraport"), "hidden:기타",
                                                   "hidden:라온시큐어", "hidden:안랩", "hidden:위즈베라"}));
  const SecProgram& other = found[1];
  EXPECT_EQ(other.Name, "기타 보안 프로그램 파일");
  EXPECT_EQ(other.Vendor, "");
  EXPECT_EQ(paths(other), std::vector<std::string>{t / "Program Files/printmade"});
  // Without rights hidden files of the program folders cannot be chosen.
  EXPECT_FALSE(other.Selectable);
  EXPECT_FALSE(other.Checked);
  EXPECT_EQ(other.Note, "관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.");

  const SecProgram& raon = found[2];
  EXPECT_EQ(raon.Name, "기타 보안 프로그램 파일 (라온시큐어)");
  EXPECT_EQ(paths(raon), std::vector<std::string>{t / "Users/tester/AppData/Roaming/raonsecure/keysharp.ini"});
  EXPECT_TRUE(raon.Selectable) << "the user's own folders need no rights";

  // AhnLab's antivirus is never offered beside its plug-in.
  EXPECT_EQ(paths(found[3]), (std::vector<std::string>{t / "Program Files (x86)/AhnLab/ASTx",
                                                       t / "Program Files (x86)/AhnLab/Safe Transaction"}));

  const SecProgram& wizvera = found[4];
  EXPECT_EQ(wizvera.Kind, "hidden");
  EXPECT_EQ(wizvera.Name, "기타 보안 프로그램 파일 (위즈베라)");
  EXPECT_EQ(wizvera.Desc, "목록에 없는 버전의 파일입니다.");
  EXPECT_EQ(paths(wizvera), std::vector<std::string>{t / "ProgramData/Wizvera/Delfino"});
}

TEST_F(WinSecurityTest, InstallersInDownloadsFormOneProgram) {
  t.file("Users/tester/Downloads/TouchEn_nxKey_Installer_32bit.exe");
  t.file("Users/tester/Downloads/veraport-setup.msi");
  t.file("Users/tester/Downloads/report.zip");
  t.dir("Users/tester/Downloads/delfino-setup.exe");
  const std::vector<SecProgram> found = winFindSecurity(*engine(false));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Key, "installer");
  EXPECT_EQ(found[0].Kind, "installer");
  EXPECT_EQ(found[0].Name, "보안 프로그램 설치 파일 2개");
  EXPECT_EQ(found[0].Files, 2);
  EXPECT_TRUE(found[0].Selectable);

  std::filesystem::remove(t / "Users/tester/Downloads/TouchEn_nxKey_Installer_32bit.exe");
  std::filesystem::remove(t / "Users/tester/Downloads/veraport-setup.msi");
  EXPECT_TRUE(winFindSecurity(*engine(false)).empty());
}

TEST_F(WinSecurityTest, ARunningProgramAsksForARestart) {
  t.file("Users/tester/AppData/Local/innorix/InnorixAgent.exe");
  sys->RunNames = {"Notepad"};
  const std::vector<SecProgram> found = winFindSecurity(*engine(false));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].Running);
  EXPECT_EQ(found[0].Note, "");
  sys->RunNames = {"InnorixAgent"};
  const std::vector<SecProgram> again = winFindSecurity(*engine(false));
  EXPECT_TRUE(again[0].Running);
  EXPECT_EQ(again[0].Note, "실행 중입니다. 제거 후 컴퓨터를 다시 시작하세요.");
}

TEST_F(WinSecurityTest, TheReportNumbersProgramsAndListsTheCertificatesReadMeanwhile) {
  t.file("Program Files/printmade/pm.dll", std::string(3000, 'p'));
  t.file("Users/tester/Downloads/veraport-setup.msi", std::string(2000, 'v'));
  std::thread::id reader;
  const CertSource certs = [&] {
    reader = std::this_thread::get_id();
    return std::vector<Cert>{{.Name = "127.0.0.1", .Issuer = "Veraport-CA"}, {.Name = "Unrelated Root"}};
  };
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, certs);
  EXPECT_NE(reader, std::this_thread::get_id());
  ASSERT_EQ(r.Certs.size(), 1u);
  EXPECT_EQ(r.Certs[0].Vendor, "위즈베라");
  ASSERT_EQ(r.Programs.size(), 2u);
  EXPECT_EQ(r.Programs[0].ID, "sec/0");
  EXPECT_EQ(r.Programs[1].ID, "sec/1");
  EXPECT_EQ(r.Total, r.Programs[1].Size) << "the unselectable hidden program is not counted";
  EXPECT_TRUE(r.FullDisk);
  EXPECT_FALSE(r.Admin);
  EXPECT_TRUE(r.NeedAdmin);
  EXPECT_GT(r.ID, 0);

  sys->Admin = true;
  const SecReport admin = winScanSecurity(*eng, {});
  EXPECT_TRUE(admin.Admin);
  EXPECT_FALSE(admin.NeedAdmin);
  EXPECT_TRUE(admin.Certs.empty());
  EXPECT_GT(admin.ID, r.ID);
}

// The removal over a machine with Veraport (its uninstaller runs and leaves
// it), Delfino (registered after it; its uninstaller works), TouchEn (its
// uninstaller is gone) and a maker's unlisted files.
class WinSecurityRemoveTest : public WinSecurityTest {
 protected:
  void SetUp() override {
    WinSecurityTest::SetUp();
    t.file("Users/tester/AppData/Local/Wizvera/Delfino/delfino.exe", std::string(4000, 'd'));
    t.file("Users/tester/AppData/Local/Wizvera/Delfino/uninstall.exe");
    t.file("Users/tester/AppData/Local/Wizvera/Veraport/veraport.exe");
    t.file("Users/tester/AppData/Local/Wizvera/Veraport/unins000.exe");
    t.file("Users/tester/AppData/Roaming/RaonSecure/TouchEn nxKey/nxkey.ini", std::string(3000, 't'));
    t.file("Users/tester/AppData/Roaming/Interezen/ipinside.log");
    t.file("Users/tester/AppData/Roaming/NPKI/yessign/signCert.der", "certificate");
    entry("HKCU", "Veraport", "Veraport", "%LocalAppData%\\Wizvera\\Veraport\\unins000.exe");
    entry("HKCU", "{DELFINO-G3}", "Delfino G3", "\"%LocalAppData%\\Wizvera\\Delfino\\uninstall.exe\" /S");
    entry("HKCU", "TouchEn", "TouchEn nxKey", "%AppData%\\RaonSecure\\TouchEn nxKey\\uninstall.exe",
          "%AppData%\\RaonSecure\\TouchEn nxKey");
    sys->RunEffects["\"%LocalAppData%\\Wizvera\\Delfino\\uninstall.exe\" /S"] = [this] {
      std::filesystem::remove(t / "Users/tester/AppData/Local/Wizvera/Delfino/uninstall.exe");
      (void)sys->RegDeleteKey("HKCU", keyOf("HKCU", "{DELFINO-G3}"));
    };
  }

  struct Step {
    std::string phase;
    int step, total;
    std::string label;
    bool operator==(const Step&) const = default;
  };

  SecResult remove(Engine& eng, const SecReport& r, const std::vector<std::string>& names) {
    std::vector<std::string> ids;
    for (const SecProgram& p : r.Programs)
      if (std::find(names.begin(), names.end(), p.Name) != names.end()) ids.push_back(p.ID);
    return winRemoveSecurity(eng, r, ids, [&](const std::string& phase, int n, int total, const std::string& label) {
      steps.push_back({phase, n, total, label});
    });
  }

  std::vector<Step> steps;
};

TEST_F(WinSecurityRemoveTest, UninstallersRunWithTheConnectionServiceLastThenTheLeftoversGo) {
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, {});
  ASSERT_EQ(r.Programs.size(), 4u) << ::testing::PrintToString(keys(r.Programs));
  const SecResult res = remove(*eng, r, {"Veraport", "Delfino G3", "TouchEn nxKey", "기타 보안 프로그램 파일 (인터리젠)"});

  EXPECT_EQ(steps, (std::vector<Step>{{"uninstall", 0, 3, "Delfino G3"},
                                      {"uninstall", 1, 3, "Veraport"},
                                      {"clean", 2, 3, "잔여 파일"},
                                      {"done", 3, 3, "완료"}}));
  // The commands as registered: the simulation only records them.
  EXPECT_EQ(sys->Ran, (std::vector<std::string>{"\"%LocalAppData%\\Wizvera\\Delfino\\uninstall.exe\" /S",
                                                "%LocalAppData%\\Wizvera\\Veraport\\unins000.exe"}));
  EXPECT_EQ(res.Uninstalled, (std::vector<std::string>{"Delfino G3", "Veraport"}));
  EXPECT_EQ(res.Removed, (std::vector<std::string>{"TouchEn nxKey", "Delfino G3", "기타 보안 프로그램 파일 (인터리젠)"}));
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Name, "Veraport");
  EXPECT_EQ(res.Failed[0].Reason, "제거되지 않음");
  EXPECT_TRUE(res.Reboot);

  // Veraport's uninstaller left it installed: its files and registration stay.
  EXPECT_TRUE(testing::exists(t / "Users/tester/AppData/Local/Wizvera/Veraport/veraport.exe"));
  EXPECT_TRUE(sys->HasKey("HKCU", keyOf("HKCU", "Veraport")));
  // What the others left is in the Trash; TouchEn's registration, whose
  // uninstaller is gone, was exported and then deleted.
  for (const char* gone : {"Users/tester/AppData/Local/Wizvera/Delfino",
                           "Users/tester/AppData/Roaming/RaonSecure/TouchEn nxKey",
                           "Users/tester/AppData/Roaming/Interezen"})
    EXPECT_FALSE(testing::exists(t / gone)) << gone;
  EXPECT_TRUE(testing::exists(env.Home + "/.Trash/TouchEn nxKey/nxkey.ini"));
  EXPECT_FALSE(sys->HasKey("HKCU", keyOf("HKCU", "TouchEn")));
  ASSERT_FALSE(res.BackupDir.empty());
  EXPECT_TRUE(res.BackupDir.starts_with(env.Win.LocalAppData + "/Sorvo/Backup/")) << res.BackupDir;
  EXPECT_EQ(testing::slurp(res.BackupDir + "/001 TouchEn.reg"),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\" + keyOf("HKCU", "TouchEn") + "]\r\n");
  EXPECT_GE(res.Bytes, 7000);
  EXPECT_EQ(testing::slurp(t / "Users/tester/AppData/Roaming/NPKI/yessign/signCert.der"), "certificate");
}

TEST_F(WinSecurityRemoveTest, ARegistrationStaysWhenItsBackupFails) {
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, {});
  // The backup folder cannot be made: a file stands where it would go.
  t.file("Users/tester/AppData/Local/Sorvo", "not a folder");
  const SecResult res = remove(*eng, r, {"TouchEn nxKey"});
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Reason, "백업 실패");
  EXPECT_TRUE(sys->HasKey("HKCU", keyOf("HKCU", "TouchEn")));
  EXPECT_TRUE(res.Removed.empty());
  EXPECT_FALSE(res.Reboot);
}

TEST_F(WinSecurityRemoveTest, AProgramFolderThatCameToHoldCertificatesStaysAndSaysSo) {
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, {});
  t.file("Users/tester/AppData/Roaming/RaonSecure/TouchEn nxKey/NPKI/yessign/signCert.der", "certificate");
  const SecResult res = remove(*eng, r, {"TouchEn nxKey"});
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Reason, "보호된 위치");
  EXPECT_TRUE(res.Removed.empty());
  EXPECT_EQ(testing::slurp(t / "Users/tester/AppData/Roaming/RaonSecure/TouchEn nxKey/NPKI/yessign/signCert.der"),
            "certificate");
  // The registration, whose uninstaller is gone, went after its backup.
  EXPECT_FALSE(sys->HasKey("HKCU", keyOf("HKCU", "TouchEn")));
}

TEST_F(WinSecurityRemoveTest, MachineRegistrationsAndFilesWantAnAdministrator) {
  t.file("Program Files/INNORIX/agent.exe");
  t.file("Program Files (x86)/MarkAny/uninst.exe");
  entry("HKLM", "MaSafe", "MarkAny MaSafe", "%ProgramFiles(x86)%\\MarkAny\\gone.exe",
        "%ProgramFiles(x86)%\\MarkAny");
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, {});
  const SecResult res = remove(*eng, r, {"MarkAny MaSafe", "기타 보안 프로그램 파일 (이노릭스)"});
  // The hidden program of the program folder was never selectable.
  EXPECT_TRUE(res.Removed.empty());
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Name, "MarkAny MaSafe");
  EXPECT_EQ(res.Failed[0].Reason, "관리자 권한 필요");
  EXPECT_TRUE(sys->HasKey("HKLM", keyOf("HKLM", "MaSafe")));
  EXPECT_TRUE(testing::exists(t / "Program Files (x86)/MarkAny/uninst.exe"));
  EXPECT_TRUE(testing::exists(t / "Program Files/INNORIX/agent.exe"));
  EXPECT_EQ(res.BackupDir, "") << "nothing was exported";

  const auto admin = engine(true);
  const SecReport again = winScanSecurity(*admin, {});
  const SecResult done = remove(*admin, again, {"MarkAny MaSafe", "기타 보안 프로그램 파일 (이노릭스)"});
  EXPECT_EQ(done.Removed, (std::vector<std::string>{"MarkAny MaSafe", "기타 보안 프로그램 파일 (이노릭스)"}));
  EXPECT_FALSE(sys->HasKey("HKLM", keyOf("HKLM", "MaSafe")));
  EXPECT_FALSE(testing::exists(t / "Program Files (x86)/MarkAny"));
  EXPECT_FALSE(testing::exists(t / "Program Files/INNORIX"));
}

TEST_F(WinSecurityRemoveTest, HiddenFilesOnlyAsScannedAndAFailedMoveIsReported) {
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, {});
  // Appeared after the scan: never shown, so never moved.
  t.file("Users/tester/AppData/LocalLow/Interezen/later.log");
  sys->TrashErr = errors::Wrap(errTrash, "disk full");
  const SecResult failed = remove(*eng, r, {"기타 보안 프로그램 파일 (인터리젠)"});
  ASSERT_EQ(failed.Failed.size(), 1u);
  EXPECT_EQ(failed.Failed[0].Reason, "휴지통 이동 실패");
  EXPECT_EQ(steps, (std::vector<Step>{{"clean", 0, 1, "잔여 파일"}, {"done", 1, 1, "완료"}}));

  sys->TrashErr = {};
  const SecResult res = remove(*eng, r, {"기타 보안 프로그램 파일 (인터리젠)"});
  EXPECT_EQ(res.Removed, std::vector<std::string>{"기타 보안 프로그램 파일 (인터리젠)"});
  EXPECT_FALSE(testing::exists(t / "Users/tester/AppData/Roaming/Interezen"));
  EXPECT_TRUE(testing::exists(t / "Users/tester/AppData/LocalLow/Interezen/later.log"));
  EXPECT_FALSE(res.Reboot);
  EXPECT_EQ(res.BackupDir, "");
}

// A maker's folder that a link replaced after the scan is no longer found, so
// it stays; the program it belonged to is not reported removed.
TEST_F(WinSecurityRemoveTest, AMakersFolderALinkHidAfterTheScanStaysAndIsNotReportedRemoved) {
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, {});
  const std::string folder = t / "Users/tester/AppData/Roaming/Interezen";
  const std::string moved = t.dir("elsewhere") + "/Interezen";
  std::filesystem::rename(folder, moved);
  ASSERT_EQ(::symlink(moved.c_str(), folder.c_str()), 0);
  const SecResult res = remove(*eng, r, {"기타 보안 프로그램 파일 (인터리젠)"});
  EXPECT_TRUE(res.Removed.empty());
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Reason, "검사 후 변경됨");
  EXPECT_EQ(res.Bytes, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(folder));
  EXPECT_TRUE(testing::exists(moved + "/ipinside.log"));
}

// A registered program's folder is taken whatever now stands there; a link
// that replaced it after the scan goes, its destination stays, and only the
// link's own bytes count as freed.
TEST_F(WinSecurityRemoveTest, AProgramFolderALinkReplacedFreesOnlyTheLink) {
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, {});
  const std::string folder = t / "Users/tester/AppData/Roaming/RaonSecure/TouchEn nxKey";
  const std::string moved = t.dir("elsewhere") + "/TouchEn nxKey";
  std::filesystem::rename(folder, moved);
  ASSERT_EQ(::symlink(moved.c_str(), folder.c_str()), 0);
  struct stat link {};
  ASSERT_EQ(::lstat(folder.c_str(), &link), 0);
  const SecResult res = remove(*eng, r, {"TouchEn nxKey"});
  EXPECT_EQ(res.Removed, std::vector<std::string>{"TouchEn nxKey"});
  EXPECT_EQ(res.Bytes, static_cast<int64_t>(link.st_blocks) * 512);
  EXPECT_EQ(testing::slurp(moved + "/nxkey.ini"), std::string(3000, 't'));
}

TEST_F(WinSecurityRemoveTest, NothingChosenOrNoSimulatedSystemRemovesNothing) {
  const auto eng = engine(false);
  const SecReport r = winScanSecurity(*eng, {});
  const SecResult none = remove(*eng, r, {"no such program"});
  EXPECT_TRUE(none.Removed.empty() && none.Failed.empty() && none.Uninstalled.empty());
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(sys->Ran.empty());

  auto bare = NewWith(std::make_shared<FakeSystem>(), WinRules(), env);
  ASSERT_EQ(bare->Win, nullptr);
  const SecResult nothing = remove(*bare, r, {"TouchEn nxKey"});
  EXPECT_TRUE(nothing.Removed.empty() && nothing.Failed.empty());
  EXPECT_TRUE(sys->HasKey("HKCU", keyOf("HKCU", "TouchEn")));
}

}  // namespace
}  // namespace sorvo::clean
