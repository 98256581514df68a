#include "internal/clean/mac/mac_security.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clean/engine.h"
#include "internal/clean/mac/scan_fixture.h"

namespace sorvo::clean {
namespace {

using testing::exists;

class Security : public testing::FakeHome {
 protected:
  std::shared_ptr<Engine> eng() {
    if (!eng_) eng_ = NewWith(sys, {}, env);
    return eng_;
  }
  // A file of the fake system, which is the fake home.
  std::string put(const std::string& rel, size_t bytes = 4096) { return file(rel, bytes); }
  std::string app(const std::string& rel) { return put(rel + "/Contents/MacOS/main"), home / rel; }
  void launchPlist(const std::string& rel, const std::string& label) {
    home.file(rel, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>" + label +
                       "</string><key>Program</key><string>/Applications/x</string></dict></plist>");
  }
  const SecProgram* find(const std::vector<SecProgram>& list, const std::string& key) {
    for (const SecProgram& p : list)
      if (p.Key == key) return &p;
    return nullptr;
  }
  static std::vector<std::string> pathsOf(const SecProgram& p) {
    std::vector<std::string> out;
    for (const Target& t : p.Paths) out.push_back(t.Path);
    return out;
  }
  std::string trashed(const std::string& name) { return home / (".Trash/" + name); }

 private:
  std::shared_ptr<Engine> eng_;
};

TEST_F(Security, ProductsFollowTheTable) {
  app("Applications/SoftForum/Uninstaller_AnySign4PC.app");
  app("Applications/INISAFE MoaSign S Unintaller.app");
  put("Library/Extensions/TKVHD.kext/Contents/Info.plist");
  put("Library/Extensions/TKUKMD.kext/Contents/Info.plist");
  app("Applications/Veraport/Veraport.app");
  app("Applications/Veraport/Uninstaller.app");
  launchPlist("Library/LaunchAgents/com.wizvera.veraport.plist", "com.wizvera.veraport");
  put("Library/Application Support/wizvera/veraport/NPKI/cert.der");
  sys->Launch.User["com.wizvera.veraport"].PID = 42;

  const auto list = findSecurity(*eng(), false);
  const SecProgram* any = find(list, "anysign");
  ASSERT_TRUE(any);
  EXPECT_FALSE(any->Installed) << "only its uninstaller is left";
  EXPECT_EQ(pathsOf(*any), std::vector<std::string>{home / "Applications/SoftForum/Uninstaller_AnySign4PC.app"});
  EXPECT_TRUE(any->Selectable);

  const SecProgram* moa = find(list, "moasign");
  ASSERT_TRUE(moa);
  EXPECT_TRUE(moa->Installed) << "all its apps are uninstallers";

  const SecProgram* nxkey = find(list, "touchen-nxkey");
  ASSERT_TRUE(nxkey);
  EXPECT_TRUE(nxkey->Paths.empty());
  EXPECT_EQ(nxkey->Locked.size(), 2u);
  EXPECT_FALSE(nxkey->Selectable);
  EXPECT_FALSE(nxkey->Checked);
  EXPECT_EQ(nxkey->Note, "드라이버는 안전을 위해 삭제하지 않습니다. 제조사 제거 프로그램을 사용하세요.");

  const SecProgram* vera = find(list, "veraport");
  ASSERT_TRUE(vera);
  EXPECT_TRUE(vera->Installed);
  EXPECT_EQ(vera->Uninstaller, home / "Applications/Veraport/Uninstaller.app");
  EXPECT_EQ(vera->icon, home / "Applications/Veraport/Veraport.app");
  EXPECT_TRUE(vera->Running);
  EXPECT_EQ(vera->Note, "실행 중입니다. 제거 후 Mac을 다시 시작하세요.");
  EXPECT_EQ(vera->Vendor, "위즈베라");
  // The certificate folder inside the product's folder keeps the folder out.
  EXPECT_EQ(pathsOf(*vera), (std::vector<std::string>{home / "Applications/Veraport",
                                                       home / "Library/LaunchAgents/com.wizvera.veraport.plist"}));
  for (const SecProgram& p : list)
    for (const Target& t : p.Paths) EXPECT_FALSE(isNPKI(t.Path)) << t.Path;
}

TEST_F(Security, UnlistedFilesGoToTheirMakers) {
  home.dir("Library/Application Support/raonsecure");
  put("Library/Application Support/wizvera/unknown/data");
  put("Library/Application Support/wizvera/.DS_Store");
  put("Library/Application Support/wizvera/veraport/agent");  // the product's own
  app("Applications/Veraport/Veraport.app");
  put("Library/Preferences/com.raon.something.plist");
  put("Library/Preferences/my.touchen.plist");  // a fragment does not count here
  launchPlist("Library/LaunchDaemons/org.example.helper.plist", "com.nprotect.helper");
  home.dir("Applications/AhnLab");
  put("Library/Internet Plug-Ins/npUniCRSV3.plugin/x");

  const auto list = findSecurity(*eng(), false);
  const SecProgram* raon = find(list, "hidden:라온시큐어");
  ASSERT_TRUE(raon);
  EXPECT_EQ(pathsOf(*raon), (std::vector<std::string>{home / "Library/Application Support/raonsecure",
                                                       home / "Library/Preferences/com.raon.something.plist"}));
  EXPECT_EQ(raon->Name, "기타 보안 프로그램 파일 (라온시큐어)");
  EXPECT_EQ(raon->Kind, "hidden");
  const SecProgram* wiz = find(list, "hidden:위즈베라");
  ASSERT_TRUE(wiz);
  EXPECT_EQ(pathsOf(*wiz), std::vector<std::string>{home / "Library/Application Support/wizvera/unknown"});
  const SecProgram* inca = find(list, "hidden:잉카인터넷");
  ASSERT_TRUE(inca) << "found by its job label";
  EXPECT_EQ(pathsOf(*inca), std::vector<std::string>{home / "Library/LaunchDaemons/org.example.helper.plist"});
  const SecProgram* ahn = find(list, "hidden:안랩");
  ASSERT_TRUE(ahn) << "an empty maker's folder";
  EXPECT_EQ(pathsOf(*ahn), std::vector<std::string>{home / "Applications/AhnLab"});
  ASSERT_TRUE(find(list, "hidden:한국전자인증"));

  // Hidden programs follow the table's, in byte order of their vendor keys.
  std::vector<std::string> hiddenKeys;
  for (const SecProgram& p : list)
    if (p.Kind == "hidden") hiddenKeys.push_back(p.Key);
  EXPECT_TRUE(std::is_sorted(hiddenKeys.begin(), hiddenKeys.end()));
  EXPECT_EQ(list.front().Key, "veraport");
}

TEST_F(Security, InstallersNeedFullDiskAccess) {
  put("Downloads/TouchEn_nxKey_Installer.pkg");
  put("Downloads/veraport-mac.dmg");
  put("Downloads/veraport-notes.txt");
  put("Downloads/holiday.zip");
  EXPECT_FALSE(find(findSecurity(*eng(), false), "installer"));
  const auto list = findSecurity(*eng(), true);
  const SecProgram* inst = find(list, "installer");
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->Name, "보안 프로그램 설치 파일 2개");
  EXPECT_EQ(inst->Paths.size(), 2u);
}

TEST_F(Security, ScanNumbersProgramsAndListsVendorCertificates) {
  app("Applications/Delfino/Delfino.app");
  put("Library/Internet Plug-Ins/Printmade3/x");
  sys->CertList = {{.Name = "127.0.0.1", .Issuer = "Veraport-CA", .Keychain = "system"},
                   {.Name = "Example", .Issuer = "Example", .Keychain = "login"},
                   {.Name = "AhnLab ASTxRoot", .Keychain = "system"}};
  const SecReport r = eng()->ScanSecurity();
  ASSERT_EQ(r.Programs.size(), 2u);
  EXPECT_EQ(r.Programs[0].ID, "sec/0");
  EXPECT_EQ(r.Programs[1].ID, "sec/1");
  EXPECT_EQ(r.Total, r.Programs[0].Size + r.Programs[1].Size);
  ASSERT_EQ(r.Certs.size(), 2u);
  EXPECT_EQ(r.Certs[0].Vendor, "안랩");
  EXPECT_EQ(r.Certs[1].Vendor, "위즈베라");
  EXPECT_EQ(r.Certs[1].Name, "127.0.0.1");
  EXPECT_GT(r.ID, 0);
}

TEST(CertVendor, FirstMatchingRuleNamesTheMaker) {
  struct Case {
    const char *name, *org, *unit, *want;
  } cases[] = {
      {"ASTxRoot CA", "", "", "안랩"},
      {"x", "AhnLab ASTXROOT", "", "안랩"},
      {"Delfino-CA", "", "", "위즈베라"},
      {"x", "WIZVERA", "", "위즈베라"},
      {"Initech Root Authority 2", "", "", "이니텍"},
      {"iniLINE CrossEX RootCA", "", "", "이니라인"},
      {"Interezen CA", "", "", "인터리젠"},
      {"DreamSecurity Root CA", "", "", "드림시큐리티"},
      {"x", "INCA Internet Co", "", "잉카인터넷"},
      {"x", "SoftForum", "", "한컴위드"},
      {"RAON K CA", "", "", "라온위즈"},
      {"INNORIX Agent", "", "", "이노릭스"},
      {"Root", "", "SignKorea NA", "코스콤"},
      {"Root", "", "other", ""},
      {"Interezen CA 2", "", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(certVendor(c.name, c.org, c.unit).value_or(""), c.want) << c.name;
}

TEST(SecurityCerts, LoopbackCertificatesGoByTheirIssuer) {
  const std::vector<Cert> in{{.Name = "localhost", .Issuer = "Nobody", .Keychain = "login", .iOrg = "Interezen"},
                             {.Name = "localhost", .Issuer = "Unknown", .Keychain = "login"},
                             {.Name = "Some Host", .Issuer = "Initech Root Authority", .Keychain = "login"}};
  const auto out = securityCerts(in);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Vendor, "인터리젠");
}

TEST(InstallerName, MatchesMakersArchivesOnly) {
  for (const char* yes : {"astx_setup.pkg", "my-veraport.mpkg", "xw_unified.dmg", "innorix-ex.zip"})
    EXPECT_TRUE(isInstallerName(yes)) << yes;
  for (const char* no : {"astx.pkg.txt", "setup.pkg", "veraport", "ASTX.PKG"}) EXPECT_FALSE(isInstallerName(no)) << no;
}

// ---- The removal ----

TEST_F(Security, RemovalRunsUninstallersWithConnectionServicesLast) {
  app("Applications/CrossEX/crossex/UnInstallCrossEXService.app");
  app("Applications/CrossEX/CrossEX.app");
  app("Applications/Veraport/Uninstaller.app");
  app("Applications/Veraport/Veraport.app");
  put("Library/LaunchDaemons/com.softforum.anysign.plist");
  sys->Uninstall[home / "Applications/Veraport/Uninstaller.app"] = {home / "Applications/Veraport"};
  const SecReport r = eng()->ScanSecurity();
  std::vector<std::string> ids;
  for (const SecProgram& p : r.Programs) ids.push_back(p.ID);
  const int64_t veraSize = find(r.Programs, "veraport")->Size;

  std::vector<std::string> steps;
  const SecResult res = eng()->RemoveSecurity(r, ids, [&](const std::string& phase, int step, int total,
                                                          const std::string& label) {
    steps.push_back(phase + " " + std::to_string(step) + "/" + std::to_string(total) + " " + label);
  });
  EXPECT_EQ(sys->Opened, (std::vector<std::string>{home / "Applications/Veraport/Uninstaller.app",
                                                    home / "Applications/CrossEX/crossex/UnInstallCrossEXService.app"}));
  EXPECT_EQ(steps, (std::vector<std::string>{"uninstall 0/3 Veraport", "uninstall 1/3 CrossEX Service",
                                             "clean 2/3 잔여 파일", "done 3/3 완료"}));
  EXPECT_EQ(res.Uninstalled, (std::vector<std::string>{"Veraport", "CrossEX Service"}));
  // Veraport's uninstaller took everything: removed with its scanned size.
  EXPECT_EQ(res.Removed, (std::vector<std::string>{"Veraport", "AnySign4PC", "CrossEX Service"}));
  EXPECT_GE(res.Bytes, veraSize);
  EXPECT_TRUE(res.Failed.empty());
  EXPECT_TRUE(res.Reboot);
  EXPECT_FALSE(exists(home / "Applications/CrossEX"));
  EXPECT_TRUE(exists(trashed("CrossEX")));
  EXPECT_TRUE(exists(trashed("com.softforum.anysign.plist")));
  EXPECT_NE(std::find(sys->Killed.begin(), sys->Killed.end(), home / "Library/LaunchDaemons/com.softforum.anysign.plist"),
            sys->Killed.end());
}

TEST_F(Security, DaemonsAndDriversAskForARestart) {
  put("Library/LaunchDaemons/com.softforum.anysign.plist");
  put("Library/Internet Plug-Ins/Printmade3/x");
  {
    const SecReport r = eng()->ScanSecurity();
    const SecResult res = eng()->RemoveSecurity(r, {find(r.Programs, "printmade")->ID});
    EXPECT_EQ(res.Removed, std::vector<std::string>{"Printmade3"});
    EXPECT_FALSE(res.Reboot);
  }
  const SecReport r = eng()->ScanSecurity();
  const SecResult res = eng()->RemoveSecurity(r, {find(r.Programs, "anysign")->ID});
  EXPECT_EQ(res.Removed, std::vector<std::string>{"AnySign4PC"});
  EXPECT_TRUE(res.Reboot);
}

TEST_F(Security, AWhollyChosenMakersFolderGoesAsOne) {
  put("Library/Application Support/wizvera/veraport/agent");
  put("Library/Application Support/wizvera/delfino/agent");
  put("Library/Application Support/wizvera/.DS_Store");
  const SecReport r = eng()->ScanSecurity();
  ASSERT_EQ(r.Programs.size(), 2u);
  const SecResult res = eng()->RemoveSecurity(r, {"sec/0", "sec/1"});
  EXPECT_EQ(res.Removed.size(), 2u);
  EXPECT_FALSE(exists(home / "Library/Application Support/wizvera"));
  EXPECT_TRUE(exists(trashed("wizvera/veraport/agent")));
  EXPECT_TRUE(exists(trashed("wizvera/.DS_Store")));
}

TEST_F(Security, CollapseKeepsOnlyTopmostPaths) {
  home.dir("Applications/AhnLab");
  put("Library/Application Support/iniLINE/a");
  const std::string ini = home / "Library/Application Support/iniLINE";
  EXPECT_EQ(collapseParents(*eng(), {home / "Applications/AhnLab", ini + "/a", home / "x/y", home / "x"}),
            (std::vector<std::string>{home / "Applications/AhnLab", ini, home / "x"}));
  put("Library/Application Support/iniLINE/b");
  EXPECT_EQ(collapseParents(*eng(), {ini + "/a"}), std::vector<std::string>{ini + "/a"});
}

TEST_F(Security, SharedFoldersAreNeverMoved) {
  home.dir("Library/Caches");
  home.dir("Downloads");
  home.dir("Applications");
  put("Library/Application Support/wizvera/veraport/x");
  put("Library/Application Support/wizvera/delfino/npki/user/signCert.der");
  const std::string refused[] = {home / "Library/Application Support/wizvera/delfino",
                                 home / "Library/Application Support/wizvera",home.path(),
                                 home / "Library",
                                 home / "Library/Application Support",
                                 home / "Library/LaunchAgents",
                                 home / "Library/Caches",
                                 home / "Downloads",
                                 home / "Applications",
                                 home / "System/Library/x",
                                 home / "Library/Application Support/wizvera/NPKI",
                                 home / "Library/../Library/Caches/x",
                                 home / "missing/parent",
                                 "relative/path",
                                 "/etc/passwd"};
  for (const std::string& p : refused) EXPECT_FALSE(secSafe(*eng(), p)) << p;
  EXPECT_TRUE(secSafe(*eng(), home / "Library/Application Support/wizvera/veraport"));
  EXPECT_TRUE(secSafe(*eng(), home / "Library/Caches/com.wizvera.x"));
}

TEST_F(Security, OnlyWhatTheUserSawOfAHiddenProgramGoes) {
  put("Library/Application Support/wizvera/unknown/a");
  app("Applications/Veraport/Veraport.app");
  put("Library/Preferences/com.raon.old.plist");
  const SecReport r = eng()->ScanSecurity();
  constexpr size_t kUnseen = 4 << 20;
  put("Library/Application Support/wizvera/later/b", kUnseen);  // appeared after the scan
  put("Library/Internet Plug-Ins/Veraport.plugin/c");          // the product's own
  // What the user saw of this one went meanwhile; what came since is not theirs to judge.
  std::filesystem::remove(home / "Library/Preferences/com.raon.old.plist");
  put("Library/Preferences/com.raon.new.plist", kUnseen);
  const SecResult res = eng()->RemoveSecurity(
      r, {find(r.Programs, "hidden:위즈베라")->ID, find(r.Programs, "veraport")->ID, find(r.Programs, "hidden:라온시큐어")->ID});
  EXPECT_EQ(res.Removed.size(), 3u);
  EXPECT_TRUE(res.Failed.empty());
  EXPECT_TRUE(exists(home / "Library/Preferences/com.raon.new.plist"));
  EXPECT_TRUE(exists(home / "Library/Application Support/wizvera/later/b"));
  EXPECT_FALSE(exists(home / "Library/Application Support/wizvera/unknown"));
  EXPECT_FALSE(exists(home / "Library/Internet Plug-Ins/Veraport.plugin"));
  EXPECT_LT(res.Bytes, kUnseen) << "the files left behind are no bytes freed";
}

TEST_F(Security, WhatMayNotGoLeavesTheProgramFailed) {
  app("Applications/nProtect/nProtect Online Security V1/NOS/nosuninst.app");
  put("Library/LaunchDaemons/com.nprotect.nosintgdmn.plist");
  const SecReport r = eng()->ScanSecurity();
  const SecProgram* nos = find(r.Programs, "nprotect");
  ASSERT_TRUE(nos);
  EXPECT_EQ(nos->Note, "시스템 확장이 포함되어 있어 제조사 제거 프로그램으로만 제거합니다.");
  // Its uninstaller (simulated) leaves everything behind.
  SecResult res = eng()->RemoveSecurity(r, {nos->ID});
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Reason, "제조사 제거 프로그램에서 제거하지 않음");
  EXPECT_TRUE(exists(home / "Library/LaunchDaemons/com.nprotect.nosintgdmn.plist"));

  // A program whose every path is refused is not reported removed: here its
  // files lie in a folder reached through a link.
  put("elsewhere/com.wizvera.cache/x");
  std::filesystem::create_directory_symlink(home / "elsewhere", home / "Library/Logs");
  const SecReport again = eng()->ScanSecurity();
  const SecProgram* hid = find(again.Programs, "hidden:위즈베라");
  ASSERT_TRUE(hid);
  EXPECT_EQ(pathsOf(*hid), std::vector<std::string>{home / "Library/Logs/com.wizvera.cache"});
  res = eng()->RemoveSecurity(again, {hid->ID});
  ASSERT_EQ(res.Failed.size(), 1u) << "nothing of it may be moved";
  EXPECT_EQ(res.Failed[0].Reason, "보호된 위치");
  EXPECT_TRUE(res.Removed.empty());
  EXPECT_TRUE(exists(home / "elsewhere/com.wizvera.cache/x"));
}

TEST_F(Security, ReplacedUninstallerIsNotRun) {
  app("Applications/Veraport/Veraport.app");
  app("Applications/Veraport/Real.app");
  std::filesystem::create_directory_symlink(home / "Applications/Veraport/Real.app",
                                            home / "Applications/Veraport/Uninstaller.app");
  const SecReport r = eng()->ScanSecurity();
  const SecProgram* vera = find(r.Programs, "veraport");
  ASSERT_TRUE(vera);
  EXPECT_FALSE(validUninstaller(*eng(), *vera));
  SecProgram other = *vera;
  other.Uninstaller = home / "Applications/Veraport/Real.app";
  EXPECT_FALSE(validUninstaller(*eng(), other)) << "not one of the product's";
  const SecResult res = eng()->RemoveSecurity(r, {vera->ID});
  EXPECT_TRUE(sys->Opened.empty());
  EXPECT_EQ(res.Removed, std::vector<std::string>{"Veraport"});
}

}  // namespace
}  // namespace sorvo::clean
