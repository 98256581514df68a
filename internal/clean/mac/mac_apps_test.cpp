#include "internal/clean/mac/mac_apps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>
#include <map>

#include "internal/clean/engine.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/mac/mac_system.h"
#include "internal/clean/mac/scan_fixture.h"

namespace sorvo::clean {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::exists;
using namespace std::chrono_literals;

constexpr auto kDay = 24h;

class BuiltinApps : public testing::FakeHome {
 protected:
  std::shared_ptr<Engine> eng() {
    if (!eng_) eng_ = NewWith(sys, {}, env);
    return eng_;
  }
  // A bundle at rel whose Info.plist names id, holding bytes of code.
  std::string bundle(const std::string& rel, const std::string& id, size_t bytes = 8192) {
    file(rel + "/Contents/MacOS/main", bytes);
    home.file(rel + "/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + id +
                  "</string></dict></plist>");
    return home / rel;
  }
  std::string app(const std::string& name, const std::string& id, size_t bytes = 8192) {
    return bundle("Applications/" + name + ".app", id, bytes);
  }
  // GarageBand with both of its machine-wide folders.
  void garageBand() {
    app("GarageBand", "com.apple.garageband10", 4096);
    file("Library/Application Support/GarageBand/Instruments/piano.exs", 40960);
    file("Library/Audio/Apple Loops/Apple/Jam Pack/loop.caf", 81920);
  }
  std::map<std::string, BuiltinApp> byName(const AppReport& report) {
    std::map<std::string, BuiltinApp> out;
    for (const BuiltinApp& a : report.Apps) out[a.Name] = a;
    return out;
  }
  static int64_t secs(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  }
  std::string trashed(const std::string& name) { return home / (".Trash/" + name); }

 private:
  std::shared_ptr<Engine> eng_;
};

TEST_F(BuiltinApps, ScanReadsUseRunningAndTheProtectedList) {
  now = TimePoint(std::chrono::seconds(1'800'000'000));
  app("Pages", "com.apple.iWork.Pages");
  app("Numbers", "com.apple.iWork.Numbers");
  app("Keynote", "COM.APPLE.IWORK.KEYNOTE");
  app("iMovie", "com.apple.iMovieApp");
  sys->Used["Pages.app"] = now - 89 * kDay;
  sys->Used["Numbers.app"] = now - 90 * kDay;
  sys->Used["iMovie.app"] = now - 400 * kDay;
  sys->RunIDs = {"com.apple.iMovieApp"};
  // Not listed: a copy outside the app folders, a link to a bundle, another
  // maker's app, a bundle whose Info.plist cannot be read, and a folder
  // whose name only contains ".app".
  bundle("Desktop/Pages.app", "com.apple.iWork.Pages");
  std::filesystem::create_symlink(home / "Applications/Pages.app", home / "Applications/Pages Link.app");
  app("Slack", "com.tinyspeck.slackmacgap");
  file("Applications/Broken.app/Contents/Info.plist", 10);
  bundle("Applications/Pages.app.old", "com.apple.iWork.Pages");
  for (const char* rel : {"System/Applications/Safari.app", "System/Applications/Utilities/Terminal.app",
                          "System/Applications/Utilities/Safari.app", "System/Applications/.app",
                          "System/Applications/Notes.APP", "System/Applications/README"})
    home.dir(rel);

  const AppReport report = eng()->ScanApps();
  EXPECT_GT(report.ID, 0);
  ASSERT_EQ(report.Apps.size(), 4u);
  auto apps = byName(report);
  EXPECT_EQ(apps["Pages"].LastUsed, secs(now - 89 * kDay));
  EXPECT_FALSE(apps["Pages"].Unused) << "89 days is still recent";
  EXPECT_FALSE(apps["Pages"].Checked);
  EXPECT_TRUE(apps["Numbers"].Unused) << "exactly 90 days counts as unused";
  EXPECT_TRUE(apps["Numbers"].Checked);
  EXPECT_EQ(apps["Keynote"].LastUsed, 0);
  EXPECT_TRUE(apps["Keynote"].Unused);
  EXPECT_EQ(apps["Keynote"].BundleID, "COM.APPLE.IWORK.KEYNOTE") << "as the bundle spells it";
  EXPECT_TRUE(apps["iMovie"].Running);
  EXPECT_TRUE(apps["iMovie"].Unused);
  EXPECT_FALSE(apps["iMovie"].Checked) << "a running app is never preselected";
  EXPECT_EQ(apps["iMovie"].Note, "실행 중인 앱입니다. 앱을 종료한 후 삭제하세요.");
  EXPECT_EQ(apps["Pages"].Path, home / "Applications/Pages.app");
  EXPECT_GE(apps["Pages"].Size, 8192);
  for (size_t i = 0; i < report.Apps.size(); ++i) {
    EXPECT_EQ(report.Apps[i].ID, "app/" + std::to_string(i));
    if (i > 0) {
      EXPECT_GE(report.Apps[i - 1].Size, report.Apps[i].Size);
    }
  }
  int64_t total = 0;
  for (const BuiltinApp& a : report.Apps) total += a.Size;
  EXPECT_EQ(report.Total, total);
  EXPECT_THAT(report.Protected, ElementsAre("Safari", "Terminal"));
  EXPECT_THAT(report.Notes, IsEmpty());
  EXPECT_EQ(report.Empty, "");
}

TEST_F(BuiltinApps, GarageBandsExtrasGoWithItUnlessAnotherAppSharesThem) {
  garageBand();
  const AppReport alone = eng()->ScanApps();
  ASSERT_EQ(alone.Apps.size(), 1u);
  const BuiltinApp& gb = alone.Apps[0];
  ASSERT_EQ(gb.Extras.size(), 2u);
  EXPECT_EQ(gb.Extras[0].Path, home / "Library/Application Support/GarageBand");
  EXPECT_EQ(gb.Extras[1].Path, home / "Library/Audio/Apple Loops/Apple");
  EXPECT_GE(gb.Extras[1].Size, 81920);
  EXPECT_EQ(gb.Size, measure(gb.Path).Bytes + gb.Extras[0].Size + gb.Extras[1].Size);

  // Logic Pro uses the same loops; an unrelated Apple app does not count.
  sys->IDs = {"com.apple.Logic10"};
  const AppReport shared = eng()->ScanApps();
  EXPECT_THAT(shared.Apps[0].Extras, IsEmpty());
  EXPECT_EQ(shared.Apps[0].Size, measure(gb.Path).Bytes);
  sys->IDs = {"com.apple.logic10.helper", "com.apple.Safari"};
  EXPECT_EQ(eng()->ScanApps().Apps[0].Extras.size(), 2u);
}

TEST_F(BuiltinApps, AnExtraThatIsALinkOrAFileIsNoExtra) {
  garageBand();
  const std::string canary = home.dir("Elsewhere");
  file("Elsewhere/keep.caf", 4096);
  std::filesystem::remove_all(home / "Library/Audio/Apple Loops/Apple");
  std::filesystem::create_directory_symlink(canary, home / "Library/Audio/Apple Loops/Apple");
  std::filesystem::remove_all(home / "Library/Application Support/GarageBand");
  home.file("Library/Application Support/GarageBand", "not a folder");
  EXPECT_THAT(eng()->ScanApps().Apps[0].Extras, IsEmpty());
}

TEST_F(BuiltinApps, RemovalMovesBundlesAndExtrasInOneFinderCall) {
  garageBand();
  app("Pages", "com.apple.iWork.Pages");
  app("Keynote", "com.apple.iWork.Keynote");
  const AppReport report = eng()->ScanApps();
  std::vector<std::string> ids{"app/99"};
  for (const BuiltinApp& a : report.Apps) {
    if (a.Name != "Keynote") ids.push_back(a.ID);
  }

  const AppResult result = eng()->RemoveApps(report, ids);
  EXPECT_THAT(result.Failed, IsEmpty());
  EXPECT_THAT(std::set<std::string>(result.Removed.begin(), result.Removed.end()),
              (std::set<std::string>{"GarageBand", "Pages"}));
  int64_t bytes = 0;
  for (const BuiltinApp& a : report.Apps) {
    if (a.Name != "Keynote") bytes += a.Size;
  }
  EXPECT_EQ(result.Bytes, bytes);
  for (const char* gone : {"Applications/GarageBand.app", "Applications/Pages.app",
                           "Library/Application Support/GarageBand", "Library/Audio/Apple Loops/Apple"})
    EXPECT_FALSE(exists(home / gone)) << gone;
  for (const char* moved : {"GarageBand.app", "Pages.app", "GarageBand", "Apple"})
    EXPECT_TRUE(exists(trashed(moved))) << moved;
  EXPECT_TRUE(exists(home / "Applications/Keynote.app"));
  EXPECT_TRUE(exists(home / "Library/Audio/Apple Loops"));
  EXPECT_EQ(result.Reason, "");
}

TEST_F(BuiltinApps, ForgedOrChangedEntriesAreRefusedWithTheirReasons) {
  garageBand();
  app("Pages", "com.apple.iWork.Pages");
  app("Numbers", "com.apple.iWork.Numbers");
  const std::string desktop = bundle("Desktop/Keynote.app", "com.apple.iWork.Keynote");
  const std::string other = home.dir("Documents/Loops");
  file("Documents/Loops/mine.caf", 4096);
  AppReport report = eng()->ScanApps();
  auto find = [&](const std::string& name) -> BuiltinApp& {
    for (BuiltinApp& a : report.Apps)
      if (a.Name == name) return a;
    throw std::runtime_error(name);
  };
  // Pages now names another app; a forged row points at the Desktop copy;
  // GarageBand's extras are replaced by a folder of the user's own.
  home.file("Applications/Pages.app/Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
            "<string>com.example.pages</string></dict></plist>");
  BuiltinApp forged = find("Numbers");
  forged.ID = "app/9";
  forged.Name = "Keynote";
  forged.Path = desktop;
  forged.BundleID = "com.apple.iWork.Keynote";
  report.Apps.push_back(forged);
  find("GarageBand").Extras = {Target{.Path = other}};

  const AppResult result = eng()->RemoveApps(report, {find("Pages").ID, "app/9", find("GarageBand").ID});
  ASSERT_EQ(result.Failed.size(), 2u);
  EXPECT_EQ(result.Failed[0].Name, "Pages");
  EXPECT_EQ(result.Failed[0].Reason, "검사 후 변경됨");
  EXPECT_EQ(result.Failed[1].Path, desktop);
  EXPECT_EQ(result.Failed[1].Reason, "보호된 위치");
  EXPECT_THAT(result.Removed, ElementsAre("GarageBand"));
  EXPECT_TRUE(exists(home / "Applications/Pages.app"));
  EXPECT_TRUE(exists(desktop));
  EXPECT_TRUE(exists(other + "/mine.caf")) << "only the table's folders go along";
  EXPECT_TRUE(exists(home / "Library/Audio/Apple Loops/Apple")) << "not in the report any more";
}

TEST_F(BuiltinApps, AnExtraSwappedForALinkAfterTheScanStays) {
  garageBand();
  const AppReport report = eng()->ScanApps();
  file("Elsewhere/keep.caf", 4096);
  std::filesystem::remove_all(home / "Library/Audio/Apple Loops/Apple");
  std::filesystem::create_directory_symlink(home / "Elsewhere", home / "Library/Audio/Apple Loops/Apple");
  const AppResult result = eng()->RemoveApps(report, {"app/0"});
  EXPECT_THAT(result.Removed, ElementsAre("GarageBand"));
  EXPECT_TRUE(exists(home / "Elsewhere/keep.caf"));
  EXPECT_TRUE(exists(home / "Library/Audio/Apple Loops/Apple")) << "the link itself stays too";
  EXPECT_FALSE(exists(home / "Library/Application Support/GarageBand"));
  const BuiltinApp& gb = report.Apps[0];
  ASSERT_EQ(gb.Extras.size(), 2u);
  EXPECT_EQ(result.Bytes, gb.Size - gb.Extras[1].Size) << "the extra that stayed freed nothing";
}

TEST_F(BuiltinApps, FinderRefusalsLeaveEveryAppWithTheirReason) {
  struct Case {
    errors::Error err;
    const char* reason;
    const char* text;
  } cases[] = {
      {errors::Wrap(errFinder, "-1743"), "automation", "Finder 제어 권한 없음"},
      {errors::Wrap(errCancelled, "-128"), "cancelled", "취소됨"},
      {errTrash, "", "삭제 실패"},
  };
  app("Pages", "com.apple.iWork.Pages");
  app("Numbers", "com.apple.iWork.Numbers");
  for (const Case& c : cases) {
    sys->RemoveErr = c.err;
    const AppReport report = eng()->ScanApps();
    const AppResult result = eng()->RemoveApps(report, {"app/0", "app/1"});
    EXPECT_THAT(result.Removed, IsEmpty());
    ASSERT_EQ(result.Failed.size(), 2u);
    for (const Skip& s : result.Failed) EXPECT_EQ(s.Reason, c.text);
    EXPECT_EQ(result.Reason, c.reason);
    EXPECT_EQ(result.Bytes, 0);
  }
}

TEST_F(BuiltinApps, NothingValidChosenNeverCallsTheFinder) {
  app("Pages", "com.apple.iWork.Pages");
  const AppReport report = eng()->ScanApps();
  sys->RemoveErr = errFinder;  // a call would show as "automation"
  std::filesystem::remove_all(home / "Applications/Pages.app");
  for (const std::vector<std::string>& ids : {std::vector<std::string>{}, {"app/7"}, {"app/0"}}) {
    const AppResult result = eng()->RemoveApps(report, ids);
    EXPECT_EQ(result.Reason, "");
    EXPECT_THAT(result.Removed, IsEmpty());
  }
}

TEST_F(BuiltinApps, TwoRemovalsOfOneReportMoveEachAppOnce) {
  garageBand();
  app("Pages", "com.apple.iWork.Pages");
  app("Numbers", "com.apple.iWork.Numbers");
  app("Keynote", "com.apple.iWork.Keynote");
  app("iMovie", "com.apple.iMovieApp");
  const AppReport report = eng()->ScanApps();
  ASSERT_EQ(report.Apps.size(), 5u);
  std::vector<std::string> ids;
  for (const BuiltinApp& a : report.Apps) ids.push_back(a.ID);
  const std::shared_ptr<Engine> e = eng();
  AppResult first, second;
  {
    std::jthread a([&] { first = e->RemoveApps(report, ids); });
    std::jthread b([&] { second = e->RemoveApps(report, ids); });
  }
  EXPECT_EQ(first.Removed.size() + second.Removed.size(), 5u);
  EXPECT_EQ(first.Failed.size() + second.Failed.size(), 5u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / ".Trash"), {}), 7) << "five bundles, two extras";
}

TEST(FakeLastUsed, ReadsTheSeedOfTheFakeHome) {
  testing::TempDir home;
  const std::string app = home / "Applications/Pages.app";
  struct Case {
    const char* seed;
    int64_t want;
  } cases[] = {
      {R"({"Applications/Pages.app": 1700000000})", 1'700'000'000},
      {R"({"Applications/Numbers.app": 1700000000})", 0},
      {R"({"Applications/Pages.app": "yesterday"})", 0},
      {R"({"Applications/Pages.app": -5})", 0},
      {R"({"Applications/Pages.app": 99999999999999999})", 0},
      {R"([1700000000])", 0},
      {R"({"Applications/Pages.app": 17)", 0},
  };
  for (const Case& c : cases) {
    home.file(kLastUsedSeed, c.seed);
    const TimePoint got = fakeLastUsed(home.path(), app);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(got.time_since_epoch()).count(), c.want) << c.seed;
  }
  home.file(kLastUsedSeed, R"({"../x/Pages.app": 1700000000})");
  EXPECT_EQ(fakeLastUsed(home.path(), "/x/Pages.app"), TimePoint{}) << "only bundles inside the home";
}

}  // namespace
}  // namespace sorvo::clean
