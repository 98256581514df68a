#include "internal/clean/win/fake_win.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "internal/clean/guard.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using std::chrono::hours;
using testing::slurp;
using testing::TempDir;

std::vector<std::string> subkeys(FakeWin& w, const std::string& root, const std::string& key) {
  auto subs = w.RegSubkeys(root, key);
  return subs ? *subs : std::vector<std::string>{"<error>"};
}

// A FakeWin seeded from text written to a seed file.
std::shared_ptr<FakeWin> seeded(const TempDir& t, const std::string& text) {
  auto w = NewFakeWin();
  w->LoadSeed(t.file("registry.json", text));
  return w;
}

TEST(FakeWin, KeysFoldCaseAndKeepTheirFirstSpelling) {
  TempDir t;
  auto w = seeded(t, R"({"values": [
      {"Root": "HKCU", "Key": "Software\\Acme", "Name": "A", "Str": "1"},
      {"Root": "hkcu", "Key": "\\SOFTWARE\\ACME\\Sub\\", "Name": "B", "Str": "2"}]})");
  EXPECT_EQ(subkeys(*w, "HKCU", "Software"), std::vector<std::string>{"Acme"});
  EXPECT_EQ(subkeys(*w, "hkcu", "software\\acme"), std::vector<std::string>{"Sub"});
  EXPECT_EQ(fkey("HKCU", "\\Software\\Acme\\"), "hkcu\\software\\acme");
  ASSERT_TRUE(w->RegValues("HKCU", "Software\\Acme"));
  EXPECT_EQ(w->RegValues("HKCU", "software\\acme")->size(), 1u);
}

TEST(FakeWin, ADeepValueCreatesEveryParentKey) {
  auto w = NewFakeWin();
  w->SetValue("HKCU", "Software\\A\\B\\C", {}, "v", kRegSZ, "x", 0, {});
  for (const char* key : {"Software", "Software\\A", "Software\\A\\B", "Software\\A\\B\\C"})
    EXPECT_TRUE(w->HasKey("HKCU", key)) << key;
  EXPECT_EQ(subkeys(*w, "HKCU", "Software\\A"), std::vector<std::string>{"B"});
  EXPECT_FALSE(w->HasKey("HKLM", "Software"));
}

TEST(FakeWin, ValuesReplaceCaseDifferentNamesAndComeSorted) {
  auto w = NewFakeWin();
  w->SetValue("HKCU", "K", {}, "Foo", kRegSZ, "1", 0, {});
  w->SetValue("HKCU", "K", {}, "FOO", kRegSZ, "2", 0, {});
  w->SetValue("HKCU", "K", {}, "", kRegSZ, "default", 0, {});
  w->SetValue("HKCU", "K", {}, "Bar", kRegDWORD, "", 7, {});
  auto values = w->RegValues("HKCU", "K");
  ASSERT_TRUE(values);
  std::vector<std::string> names;
  for (const RegValue& v : *values) names.push_back(v.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "Bar", "FOO"}));
  EXPECT_EQ(values->back().Str, "2");
}

TEST(FakeWin, SubkeysAreSortedByteWise) {
  auto w = NewFakeWin();
  for (const char* k : {"Software\\b", "Software\\C", "Software\\a", "Software\\a\\deeper"}) w->AddKey("HKCU", k, {});
  EXPECT_EQ(subkeys(*w, "HKCU", "Software"), (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_EQ(w->RegSubkeys("HKCU", "Nothing").error(), errNotFound);
  EXPECT_EQ(w->RegValues("HKCU", "Nothing").error(), errNotFound);
}

TEST(FakeWin, DeleteKeyTakesItsSubtreeAndKeepsSiblings) {
  auto w = NewFakeWin();
  for (const char* k : {"Software\\A\\B", "Software\\AB", "Software\\A"}) w->AddKey("HKCU", k, {});
  EXPECT_FALSE(w->RegDeleteKey("HKCU", "software\\a"));
  EXPECT_FALSE(w->HasKey("HKCU", "Software\\A"));
  EXPECT_FALSE(w->HasKey("HKCU", "Software\\A\\B"));
  EXPECT_TRUE(w->HasKey("HKCU", "Software\\AB"));
  EXPECT_EQ(subkeys(*w, "HKCU", "Software"), std::vector<std::string>{"AB"});
  EXPECT_EQ(w->RegDeleteKey("HKCU", "Software\\A"), errNotFound);
  // A key created again after its deletion takes the new spelling.
  w->AddKey("HKCU", "SOFTWARE\\a", {});
  EXPECT_EQ(subkeys(*w, "HKCU", "Software"), (std::vector<std::string>{"AB", "a"}));
}

TEST(FakeWin, MachineWritesNeedAnAdministratorFirst) {
  auto w = NewFakeWin();
  w->SetValue("HKLM", "Software\\Run", {}, "x", kRegSZ, "", 0, {});
  struct Case {
    const char* what;
    std::function<errors::Error()> call;
  } cases[] = {
      {"delete a missing value", [&] { return w->RegDeleteValue("HKLM", "Software\\Run", "absent"); }},
      {"delete a value", [&] { return w->RegDeleteValue("HKLM", "Software\\Run", "x"); }},
      {"delete a key", [&] { return w->RegDeleteKey("HKLM", "Software\\Run"); }},
      {"set binary", [&] { return w->RegSetBinary("HKLM", "Software\\New", "b", {1}); }},
      {"set dword", [&] { return w->RegSetDWORD("HKLM", "Software\\New", "d", 1); }},
      {"create", [&] { return w->RegCreateKey("HKLM", "Software\\New"); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), errNeedAdmin) << c.what;
  EXPECT_TRUE(w->HasKey("HKLM", "Software\\Run"));
  EXPECT_FALSE(w->HasKey("HKLM", "Software\\New"));
  // Only the root spelled exactly "HKLM" is the machine hive.
  EXPECT_FALSE(w->RegCreateKey("hklm", "Software\\Lower"));

  w->Admin = true;
  EXPECT_EQ(w->RegDeleteValue("HKLM", "Software\\Run", "absent"), errNotFound);
  EXPECT_FALSE(w->RegDeleteValue("HKLM", "Software\\Run", "X"));
  EXPECT_FALSE(w->RegSetDWORD("HKLM", "Software\\New", "d", 42));
  EXPECT_EQ(w->RegValues("HKLM", "Software\\New")->at(0), (RegValue{.Name = "d", .Type = kRegDWORD, .Num = 42}));
}

TEST(FakeWin, WritesStampTheKeyButDeletingAValueDoesNot) {
  auto w = NewFakeWin();
  const auto old = std::chrono::system_clock::now() - hours(24 * 400);
  w->AddKey("HKCU", "Software\\Old", old);
  EXPECT_EQ(w->RegKeyTime("HKCU", "software\\old"), old);
  w->SetValue("HKCU", "Software\\Old", old, "v", kRegSZ, "", 0, {});
  EXPECT_FALSE(w->RegDeleteValue("HKCU", "Software\\Old", "V"));
  EXPECT_EQ(w->RegKeyTime("HKCU", "Software\\Old"), old);
  EXPECT_FALSE(w->RegSetBinary("HKCU", "Software\\Old", "b", {1, 2}));
  EXPECT_GT(w->RegKeyTime("HKCU", "Software\\Old"), std::chrono::system_clock::now() - hours(1));
  // A parent that existed keeps its time when a child is made.
  w->AddKey("HKCU", "Software\\Old2", old);
  w->AddKey("HKCU", "Software\\Old2\\Child", {});
  EXPECT_EQ(w->RegKeyTime("HKCU", "Software\\Old2"), old);
  EXPECT_EQ(w->RegKeyTime("HKCU", "Software\\Missing"), WinSystem::TimePoint{});
}

TEST(FakeWin, BackupWritesTheThreeLineExportAndCreatesItsFolder) {
  TempDir t;
  auto w = NewFakeWin();
  w->AddKey("HKCU", "Software\\Acme", {});
  const std::string file = t / "Sorvo/Backup/2026-03-05_141502/001 Acme.reg";
  EXPECT_FALSE(w->RegBackup("HKCU", "Software\\Acme", file));
  EXPECT_EQ(slurp(file), "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\Acme]\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(w->RegBackup("HKCU", "Software\\Missing", t / "x.reg"), errNotFound);
  EXPECT_FALSE(testing::exists(t / "x.reg"));
  t.file("blocker");
  EXPECT_TRUE(w->RegBackup("HKCU", "Software\\Acme", t / "blocker/x.reg"));
  // A link where the backup goes is not written through.
  const std::string victim = t.file("victim", "keep");
  ASSERT_EQ(::symlink(victim.c_str(), (t / "linked.reg").c_str()), 0);
  EXPECT_TRUE(w->RegBackup("HKCU", "Software\\Acme", t / "linked.reg"));
  EXPECT_EQ(slurp(victim), "keep");
}

// A link in place of any folder between the home and the export, or of the
// export itself, fails the export; nothing appears where the link points.
TEST(FakeWin, BackupsAreWrittenOnlyThroughRealFoldersInsideTheHome) {
  const std::string file = "AppData/Local/Sorvo/Backup/2026-03-05_141502/001 Acme.reg";
  for (const std::string linked : {"AppData", "AppData/Local", "AppData/Local/Sorvo", "AppData/Local/Sorvo/Backup",
                                   "AppData/Local/Sorvo/Backup/2026-03-05_141502"}) {
    SCOPED_TRACE(linked);
    TempDir t;
    const std::string elsewhere = t.dir("elsewhere");
    auto w = NewFakeWin();
    w->BackupHome = t / "home";
    w->AddKey("HKCU", "Software\\Acme", {});
    t.dir("home/" + std::filesystem::path(linked).parent_path().string());
    ASSERT_EQ(::symlink(elsewhere.c_str(), (t / ("home/" + linked)).c_str()), 0);
    EXPECT_TRUE(w->RegBackup("HKCU", "Software\\Acme", t / ("home/" + file)));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  }
  TempDir t;
  auto w = NewFakeWin();
  w->BackupHome = t / "home";
  w->AddKey("HKCU", "Software\\Acme", {});
  EXPECT_FALSE(w->RegBackup("HKCU", "Software\\Acme", t / ("home/" + file)));
  // An export never replaces a file that is there, nor lands outside the home.
  const std::string before = slurp(t / ("home/" + file));
  w->AddKey("HKCU", "Software\\Other", {});
  EXPECT_TRUE(w->RegBackup("HKCU", "Software\\Other", t / ("home/" + file)));
  EXPECT_EQ(slurp(t / ("home/" + file)), before);
  EXPECT_TRUE(errors::Is(w->RegBackup("HKCU", "Software\\Acme", t / "outside.reg"), errNotAllowed));
  EXPECT_FALSE(testing::exists(t / "outside.reg"));
}

TEST(FakeWin, PackagesAreRemovedByExactFullName) {
  auto w = NewFakeWin();
  w->Pkgs = {{.Name = "A", .FullName = "A_1"}, {.Name = "B", .FullName = "B_1"}, {.Name = "C", .FullName = "C_1"}};
  EXPECT_EQ(w->RemovePackage("b_1", false), errNotFound);
  EXPECT_EQ(w->RemovePackage("B_1", true), errNeedAdmin);
  EXPECT_EQ(w->RemoveProvisioned("B"), errNeedAdmin);
  EXPECT_TRUE(w->Removed.empty());
  EXPECT_FALSE(w->RemovePackage("B_1", false));
  EXPECT_EQ(w->Packages()->size(), 2u);
  EXPECT_EQ(w->Packages()->back().FullName, "C_1");
  w->Admin = true;
  EXPECT_FALSE(w->RemovePackage("A_1", true));
  EXPECT_FALSE(w->RemoveProvisioned("Anything"));
  EXPECT_EQ(w->Removed, (std::vector<std::string>{"B_1", "A_1", "provisioned:Anything"}));
}

TEST(FakeWin, RunWaitRecordsAndRunsOnlyTheMatchingEffect) {
  auto w = NewFakeWin();
  int ran = 0;
  // The effect may call the simulated system: RunWait holds no lock then.
  w->RunEffects["\"C:\\Acme\\uninst.exe\" /S"] = [&] {
    ++ran;
    w->AddKey("HKCU", "Software\\Touched", {});
  };
  EXPECT_FALSE(w->RunWait("\"C:\\Acme\\uninst.exe\" /S"));
  EXPECT_FALSE(w->RunWait("\"c:\\acme\\uninst.exe\" /S"));
  w->RunErr = errors::New("exit 1");
  EXPECT_EQ(w->RunWait("other"), w->RunErr);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(w->HasKey("HKCU", "Software\\Touched"));
  EXPECT_EQ(w->Ran.size(), 3u);
}

TEST(FakeWin, ConcurrentReadersAndWritersShareTheLock) {
  auto w = NewFakeWin();
  std::vector<std::jthread> tasks;
  for (int i = 0; i < 4; ++i)
    tasks.emplace_back([&, i] {
      for (int n = 0; n < 200; ++n) {
        w->SetValue("HKCU", "Software\\T" + std::to_string(i), {}, "v" + std::to_string(n), kRegSZ, "", 0, {});
        (void)w->RegSubkeys("HKCU", "Software");
        (void)w->RegKeyTime("HKCU", "Software\\T0");
        (void)w->RecycleBin();
      }
    });
  tasks.clear();
  EXPECT_EQ(subkeys(*w, "HKCU", "Software").size(), 4u);
}

TEST(LoadSeed, AppliesEveryPartOfTheFormat) {
  TempDir t;
  auto w = seeded(t, R"({
    "ADMIN": true,
    "recycleBin": [1048576, 3],
    "keys": [{"Root": "HKCU", "Key": "Software\\Old", "AgeDays": 400}, {"root": "HKCU", "key": "Software\\New"}],
    "values": [
      {"Root": "HKCU", "Key": "Run", "Name": "s", "Type": "sz", "Str": "a"},
      {"Root": "HKCU", "Key": "Run", "Name": "e", "Type": "expand", "Str": "%AppData%"},
      {"Root": "HKCU", "Key": "Run", "Name": "b", "Type": "binary", "Bin": "AgMA"},
      {"Root": "HKCU", "Key": "Run", "Name": "d", "Type": "dword", "Num": 1},
      {"Root": "HKCU", "Key": "Run", "Name": "q", "Type": "qword", "Num": 18446744073709551615},
      {"Root": "HKCU", "Key": "Run", "Name": "D", "Type": "DWORD", "Num": 2},
      {"Root": "HKCU", "Key": "Run", "Name": "none"}],
    "packages": [{"Name": "Microsoft.WindowsCalculator", "PackageFullName": "Calc_1", "PackageFamilyName": "Calc_f",
                  "Publisher": "CN=Microsoft", "InstallLocation": "C:\\Program Files\\WindowsApps\\Calc",
                  "NonRemovable": true, "IsFramework": false, "SignatureKind": 3, "Other": [1, {"x": null}]}],
    "ignored": {"deep": [[[]]]}
  })");
  EXPECT_TRUE(w->IsAdmin());
  EXPECT_EQ(w->RecycleBin().bytes, 1048576);
  EXPECT_EQ(w->RecycleBin().items, 3);
  ASSERT_EQ(w->Packages()->size(), 1u);
  EXPECT_EQ(w->Packages()->front(), (AppxPackage{.Name = "Microsoft.WindowsCalculator",
                                                 .FullName = "Calc_1",
                                                 .FamilyName = "Calc_f",
                                                 .Publisher = "CN=Microsoft",
                                                 .InstallLocation = "C:\\Program Files\\WindowsApps\\Calc",
                                                 .NonRemovable = true,
                                                 .SignatureKind = 3}));
  const auto now = std::chrono::system_clock::now();
  const auto age = now - w->RegKeyTime("HKCU", "Software\\Old");
  EXPECT_GT(age, hours(24 * 400 - 1));
  EXPECT_LT(age, hours(24 * 400 + 1));
  EXPECT_LT(now - w->RegKeyTime("HKCU", "Software\\New"), hours(1));

  auto values = w->RegValues("HKCU", "Run");
  ASSERT_TRUE(values);
  std::map<std::string, RegValue> byName;
  for (const RegValue& v : *values) byName[v.Name] = v;
  EXPECT_EQ(byName["s"].Type, kRegSZ);
  EXPECT_EQ(byName["e"].Type, kRegExpandSZ);
  EXPECT_EQ(byName["b"].Bin, (std::vector<uint8_t>{2, 3, 0}));
  EXPECT_EQ(byName["b"].Type, kRegBinary);
  EXPECT_EQ(byName["q"].Num, UINT64_MAX);
  EXPECT_EQ(byName["q"].Type, kRegQWORD);
  // The type is matched as written: "DWORD" is not "dword". The later "D"
  // replaces "d".
  EXPECT_FALSE(byName.contains("d"));
  EXPECT_EQ(byName["D"].Type, kRegSZ);
  EXPECT_EQ(byName["none"].Type, kRegSZ);
}

TEST(LoadSeed, TheLastEntryTouchingAKeyDecidesItsTime) {
  TempDir t;
  auto w = seeded(t, R"({"keys": [{"Root": "HKCU", "Key": "Software\\Aged", "AgeDays": 90}],
                         "values": [{"Root": "HKCU", "Key": "Software\\Aged", "Name": "v"},
                                    {"Root": "HKCU", "Key": "Software\\Kept", "Name": "v", "AgeDays": 45}]})");
  EXPECT_LT(std::chrono::system_clock::now() - w->RegKeyTime("HKCU", "Software\\Aged"), hours(1));
  EXPECT_GT(std::chrono::system_clock::now() - w->RegKeyTime("HKCU", "Software\\Kept"), hours(24 * 44));
}

TEST(LoadSeed, ABinOfAnyOtherLengthIsIgnored) {
  TempDir t;
  for (const char* bin : {"[5]", "[1, 2, 3]", "[]"}) {
    auto w = seeded(t, std::string(R"({"recycleBin": )") + bin + "}");
    EXPECT_EQ(w->RecycleBin().bytes, 0) << bin;
    EXPECT_EQ(w->RecycleBin().items, 0) << bin;
  }
  auto w = seeded(t, R"({"recycleBin": [1048576, 3]})");
  EXPECT_FALSE(w->EmptyRecycleBin());
  EXPECT_EQ(w->RecycleBin().bytes, 0);
  EXPECT_EQ(w->RecycleBin().items, 0);
  EXPECT_TRUE(w->Emptied);
}

TEST(LoadSeed, ARunDeletesItsKeysWhateverTheRights) {
  TempDir t;
  auto w = seeded(t, R"({"keys": [{"Root": "HKLM", "Key": "Software\\Uninstall\\Acme"},
                                  {"Root": "HKLM", "Key": "Software\\Uninstall\\Other"}],
                         "runs": [{"Command": "\"C:\\Acme\\unins000.exe\"",
                                   "DeleteKeys": [{"Root": "HKLM", "Key": "Software\\Uninstall\\Acme"}]}]})");
  ASSERT_FALSE(w->IsAdmin());
  EXPECT_FALSE(w->RunWait("C:\\Acme\\unins000.exe"));  // not the seeded line
  EXPECT_TRUE(w->HasKey("HKLM", "Software\\Uninstall\\Acme"));
  EXPECT_FALSE(w->RunWait("\"C:\\Acme\\unins000.exe\""));
  EXPECT_FALSE(w->HasKey("HKLM", "Software\\Uninstall\\Acme"));
  EXPECT_TRUE(w->HasKey("HKLM", "Software\\Uninstall\\Other"));
  EXPECT_EQ(w->Ran.size(), 2u);
  // A run without its command line is damage like any other.
  EXPECT_FALSE(seeded(t, R"({"admin": true, "runs": [{"Command": 3}]})")->IsAdmin());
}

TEST(LoadSeed, ADamagedSeedChangesNothing) {
  TempDir t;
  const char* seeds[] = {
      "",
      "not json",
      "[1, 2]",
      R"({"admin": true, "keys": [{"Root": "HKCU", "Key": "Software\\A"}], "values": "no list"})",
      R"({"admin": "yes", "keys": [{"Root": "HKCU", "Key": "Software\\A"}]})",
      R"({"admin": true, "keys": [{"Root": "HKCU", "Key": "Software\\A"}], "values": [{"Root": "HKCU", "Key": "B", "Num": -1}]})",
      R"({"admin": true, "keys": [{"Root": "HKCU", "Key": "Software\\A"}], "values": [{"Root": "HKCU", "Key": "B", "Num": 1.5}]})",
      R"({"admin": true, "keys": [{"Root": "HKCU", "Key": "Software\\A", "AgeDays": 9223372036854775808}]})",
      R"({"admin": true, "keys": [{"Root": "HKCU", "Key": "Software\\A"}], "values": [{"Root": "HKCU", "Key": "B", "Bin": "not base64!"}]})",
      R"({"admin": true, "keys": [{"Root": "HKCU", "Key": "Software\\A"}], "packages": [{"NonRemovable": 1}]})",
      R"({"admin": true, "keys": [{"Root": "HKCU", "Key": "Software\\A"}], "recycleBin": [1, "2"]})",
      R"({"admin": true, "keys": [{"Root": "HKCU", "Key": "Software\\A"}]} trailing)",
      "{\"admin\": true, \"keys\": [{\"Root\": \"HKCU\", \"Key\": \"Software\\\\\xff\"}]}",
  };
  for (const char* text : seeds) {
    auto w = seeded(t, text);
    EXPECT_FALSE(w->IsAdmin()) << text;
    EXPECT_FALSE(w->HasKey("HKCU", "Software")) << text;
  }
  auto missing = NewFakeWin();
  missing->LoadSeed(t / "no-such-file.json");
  missing->LoadSeed(t.path());  // a folder
  EXPECT_FALSE(missing->IsAdmin());
  EXPECT_EQ(missing->RegSubkeys("HKCU", "Software").error(), errNotFound);
}

// A pipe planted as the seed never stalls the start: it is no file.
TEST(LoadSeed, APipeInPlaceOfTheSeedIsNotWaitedFor) {
  TempDir t;
  const std::string pipe = t / "registry.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto w = NewFakeWin();
  auto loading = std::async(std::launch::async, [&] { w->LoadSeed(pipe); });
  const bool returned = loading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) ::close(::open(pipe.c_str(), O_WRONLY));  // lets a stuck reader go
  EXPECT_TRUE(returned);
  loading.wait();
  EXPECT_EQ(w->RegSubkeys("HKCU", "Software").error(), errNotFound);
}

TEST(LoadSeed, NullLeavesAFieldAsItIsAndAgesStayInTheClocksRange) {
  TempDir t;
  auto w = seeded(
      t, R"({"admin": null, "keys": [null, {"Root": "HKCU", "Key": "Software\\Ancient", "AgeDays": 9000000000000},
                                             {"Root": "HKCU", "Key": "Software\\Future", "AgeDays": -9000000000000}],
                         "packages": null})");
  EXPECT_FALSE(w->IsAdmin());
  EXPECT_LT(w->RegKeyTime("HKCU", "Software\\Ancient"), std::chrono::system_clock::now() - hours(24 * 365 * 99));
  EXPECT_GT(w->RegKeyTime("HKCU", "Software\\Future"), std::chrono::system_clock::now());
}

}  // namespace
}  // namespace sorvo::clean
