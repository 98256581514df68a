#include "internal/clean/backup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/fake_system.h"

namespace sorvo::clean {
namespace {

std::string hangul(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "가";
  return s;
}

TEST(BackupFileName, NamesTheKeyAndValueInAFileNameSafeForm) {
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  struct Case {
    std::string name;
    int n;
    RegRef ref;
    std::string want;
  } cases[] = {
      {"a named value", 1, {"HKCU", run, "My:App", true}, "001 Run - My_App.reg"},
      {"a key", 2, {"HKCU", "Software\\OldTool", "", false}, "002 OldTool.reg"},
      {"the default value is named by its key", 3, {"HKCU", run, "", true}, "003 Run.reg"},
      {"a run of unsafe characters becomes one underscore", 4, {"HKLM", "A\\x<>|\"/*?y", "", false}, "004 x_y.reg"},
      {"spaces and dots trimmed at both ends", 12, {"HKCU", "Software\\ ..Tool. ", "", false}, "012 Tool.reg"},
      {"Hangul kept, other scripts replaced", 5, {"HKCU", "Software\\프로그램 café 日本", "", false},
       "005 프로그램 caf_ _.reg"},
      {"invalid UTF-8 replaced", 6, {"HKCU", "Software\\a\xFF\xFE" "b", "", false}, "006 a_b.reg"},
      {"numbers beyond three digits", 1234, {"HKCU", "K", "", false}, "1234 K.reg"},
      {"80 Hangul syllables keep the first 20 whole", 7, {"HKCU", "Software\\" + hangul(80), "", false},
       "007 " + hangul(20) + ".reg"},
      {"a cut inside a syllable steps back before it", 8, {"HKCU", "Software\\a" + hangul(30), "", false},
       "008 a" + hangul(19) + ".reg"},
      {"ASCII cut at exactly 60 bytes", 9, {"HKCU", std::string(70, 'k'), "", false},
       "009 " + std::string(60, 'k') + ".reg"},
  };
  for (const Case& c : cases) EXPECT_EQ(backupFileName(c.n, c.ref), c.want) << c.name;
}

TEST(BackupFolder, IsTheLocalTimeOfTheRun) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2026-03-05 14:15:02 UTC
  const TimePoint t = std::chrono::system_clock::from_time_t(1772720102);
  EXPECT_EQ(backupFolder("/home/AppData/Local/Sorvo/Backup", t), "/home/AppData/Local/Sorvo/Backup/2026-03-05_141502");
  if (old) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

// An engine whose clock stands at the given second, backing up under /b.
Engine engineAt(std::time_t& now) {
  return Engine(Platform{.Env = {.Now = [&now] { return std::chrono::system_clock::from_time_t(now); }},
                         .Sys = std::make_shared<FakeSystem>(),
                         .BackupRoot = "/b"});
}

TEST(EngineBackup, OneFolderPerRunWithNumberedFiles) {
  std::time_t now = 1772720102;
  Engine e = engineAt(now);
  const std::string folder = backupFolder("/b", std::chrono::system_clock::from_time_t(now));
  e.beginBackup();
  EXPECT_EQ(e.backupUsed(), "") << "nothing handed out yet";
  now += 5;  // the run keeps the folder named at its start
  EXPECT_EQ(e.nextBackupFile({"HKCU", "Software\\A", "", false}), folder + "/001 A.reg");
  EXPECT_EQ(e.nextBackupFile({"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "My:App", true}),
            folder + "/002 Run - My_App.reg");
  EXPECT_EQ(e.backupUsed(), folder);
  e.endBackup();

  // A tool's run without beginBackup names its folder at the first file.
  now += 60;
  const std::string later = backupFolder("/b", std::chrono::system_clock::from_time_t(now));
  e.beginBackup();
  e.endBackup();
  EXPECT_EQ(e.nextBackupFile({"HKCU", "Software\\B", "", false}), later + "/001 B.reg");
  EXPECT_EQ(e.backupUsed(), later);
}

TEST(EngineBackup, WithoutABackupRootARunNamesNoFolder) {
  Engine e(Platform{.Env = {.Now = [] { return std::chrono::system_clock::now(); }}, .Sys = std::make_shared<FakeSystem>()});
  e.beginBackup();
  EXPECT_EQ(e.bkDir, "");
}

TEST(EngineBackup, ParallelRunsNeverShareANumber) {
  std::time_t now = 1772720102;
  Engine e = engineAt(now);
  e.beginBackup();
  std::vector<std::vector<std::string>> names(4);
  {
    std::vector<std::jthread> threads;
    for (auto& mine : names)
      threads.emplace_back([&e, &mine] {
        for (int i = 0; i < 50; ++i) mine.push_back(e.nextBackupFile({"HKCU", "K", "", false}));
      });
  }
  std::set<std::string> all;
  for (const auto& mine : names) all.insert(mine.begin(), mine.end());
  EXPECT_EQ(all.size(), 200u);
  EXPECT_EQ(e.bkUsed, 200);
}

}  // namespace
}  // namespace sorvo::clean
