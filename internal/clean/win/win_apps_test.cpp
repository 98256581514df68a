#include "internal/clean/win/win_apps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clean/engine.h"
#include "internal/clean/fake_system.h"
#include "internal/clean/test_support.h"
#include "internal/clean/win/fake_win.h"

namespace sorvo::clean {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;

constexpr const char* kSuggested = "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";
constexpr const char* kPolicy = "Software\\Policies\\Microsoft\\Windows\\CloudContent";
constexpr const char* kDeprovisioned =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Appx\\AppxAllUserStore\\Deprovisioned";

class WinApps : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("ko");
    auto e = NewFor(drive.path(), OS::Windows);
    ASSERT_TRUE(e);
    eng = *e;
    win = std::dynamic_pointer_cast<FakeWin>(eng->Win);
    ASSERT_NE(win, nullptr);
  }
  // A package installed below Program Files, holding bytes of its own.
  AppxPackage pkg(const std::string& name, size_t bytes = 0) {
    const std::string full = name + "_1.0.0.0_x64__8wekyb3d8bbwe";
    if (bytes) drive.file("Program Files/WindowsApps/" + full + "/app.exe", std::string(bytes, 'x'));
    return {.Name = name,
            .FullName = full,
            .FamilyName = name + "_8wekyb3d8bbwe",
            .InstallLocation = "%ProgramFiles%\\WindowsApps\\" + full};
  }
  uint64_t dword(const std::string& root, const std::string& key, const std::string& name) {
    auto values = win->RegValues(root, key);
    if (!values) return 99;
    for (const RegValue& v : *values)
      if (v.Name == name) return v.Num;
    return 99;
  }
  const BuiltinApp* find(const AppReport& r, const std::string& bundle) {
    for (const BuiltinApp& a : r.Apps)
      if (a.BundleID == bundle) return &a;
    return nullptr;
  }
  std::vector<std::string> names(const AppReport& r) {
    std::vector<std::string> out;
    for (const BuiltinApp& a : r.Apps) out.push_back(a.Name);
    return out;
  }

  TempDir drive;
  std::shared_ptr<Engine> eng;
  std::shared_ptr<FakeWin> win;
};

TEST_F(WinApps, TheTableMatchesNamesAndPrefixesInAnyCase) {
  EXPECT_EQ(winBuiltinApps().size(), 45u);
  struct Case {
    const char* name;
    const char* label;  // "" when nothing matches
  } cases[] = {
      {"Microsoft.BingNews", "뉴스"},
      {"microsoft.bingnews", "뉴스"},
      {"Microsoft.BingNewsPlus", ""},
      {"KING.COM.CandyCrushSaga", "King 게임 (Candy Crush 등)"},
      {"king.com", ""},
      {"Disney.37853FC22B2CE", "Disney+"},
      {"Facebook.Instagram", "Facebook·Instagram"},
      {"Microsoft.Windows.Ai.Copilot.Provider", "Copilot"},
      {"Microsoft.WindowsCalculator", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const auto row = winBuiltinFor(c.name);
    EXPECT_EQ(row ? row->label : "", c.label) << c.name;
  }
}

TEST_F(WinApps, ScanOffersTheRemovableOnesAndNamesTheProtected) {
  AppxPackage store = pkg("Microsoft.WindowsStore");
  store.NonRemovable = true;
  AppxPackage xbox = pkg("Microsoft.XboxApp");
  xbox.NonRemovable = true;
  AppxPackage video = pkg("Microsoft.ZuneVideo");
  video.IsFramework = true;
  AppxPackage again = pkg("Microsoft.BingNews");
  again.FullName = "Microsoft.BingNews_2.0.0.0_x64__8wekyb3d8bbwe";
  win->Pkgs = {pkg("Microsoft.BingNews", 40960), pkg("Microsoft.WindowsCalculator"), store,
               pkg("king.com.CandyCrushSaga"), pkg("Disney."), xbox, video, again, pkg("Contoso.Notes"),
               pkg("Microsoft.SecHealthUI"), pkg("Microsoft.Paint"), pkg("Microsoft.WindowsNotepad"),
               pkg("Microsoft.WindowsCalculator")};

  const AppReport r = eng->ScanApps();
  EXPECT_GT(r.ID, 0);
  EXPECT_THAT(names(r), ElementsAre("Disney+", "King 게임 (Candy Crush 등): CandyCrushSaga", "뉴스"));
  EXPECT_THAT(r.Protected, ElementsAre("Microsoft Store", "Windows 보안", "계산기", "그림판", "메모장"));
  ASSERT_EQ(r.Notes.size(), 3u);
  EXPECT_EQ(r.Notes[0], "Microsoft Store, Windows 보안, 계산기 등 Windows에 필요한 앱은 표시하지 않습니다.");
  EXPECT_EQ(r.Notes[1], "사용 기록을 확인할 수 없어 기본 선택하지 않습니다. 삭제할 앱을 선택하세요.");
  const BuiltinApp* news = find(r, "Microsoft.BingNews");
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->ID, "app/2");
  EXPECT_EQ(news->fullName, "Microsoft.BingNews_1.0.0.0_x64__8wekyb3d8bbwe") << "the first of the same name";
  EXPECT_EQ(news->family, "Microsoft.BingNews_8wekyb3d8bbwe");
  EXPECT_EQ(news->Path, "%ProgramFiles%\\WindowsApps\\Microsoft.BingNews_1.0.0.0_x64__8wekyb3d8bbwe");
  EXPECT_GE(news->Size, 40960);
  EXPECT_EQ(r.Total, news->Size);
  EXPECT_TRUE(news->NoUsage);
  EXPECT_FALSE(news->Checked);
  EXPECT_THAT(news->Extras, IsEmpty());
}

TEST_F(WinApps, ScanWithNothingToOfferOrAStoreThatCannotBeRead) {
  const AppReport none = eng->ScanApps();
  EXPECT_THAT(none.Apps, IsEmpty());
  EXPECT_EQ(none.Notes.size(), 2u) << "no protected app to name";
  EXPECT_EQ(none.Empty, "Windows 기본 앱 중 삭제할 수 있는 앱이 설치되어 있지 않습니다.");

  struct unreadable final : FakeSystem, FakeWin {
    errors::ErrorOr<std::vector<AppxPackage>> Packages() override { return errors::Fail(errNotFound); }
  };
  auto sys = std::make_shared<unreadable>();
  auto broken = NewWith(sys, {}, eng->Env);
  ASSERT_NE(broken->Win, nullptr);
  EXPECT_EQ(broken->ScanApps().Empty, "기본 앱 목록을 읽을 수 없습니다.");
}

TEST_F(WinApps, RemovalForThisUserWritesItsSettingsAfterABackup) {
  win->SetValue("HKCU", kSuggested, {}, "SilentInstalledAppsEnabled", kRegDWORD, "", 1, {});
  win->Pkgs = {pkg("Microsoft.BingNews", 8192), pkg("Clipchamp.Clipchamp")};
  const AppReport r = eng->ScanApps();

  const AppResult res = eng->RemoveApps(r, {find(r, "Microsoft.BingNews")->ID, "app/7"});
  EXPECT_THAT(res.Removed, ElementsAre("뉴스"));
  EXPECT_EQ(res.Bytes, find(r, "Microsoft.BingNews")->Size);
  EXPECT_THAT(res.Failed, IsEmpty());
  EXPECT_THAT(win->Removed, ElementsAre("Microsoft.BingNews_1.0.0.0_x64__8wekyb3d8bbwe"));
  EXPECT_EQ(res.Note, "이 사용자 계정에서 Windows가 추천 앱을 자동으로 설치하지 않도록 설정했습니다.");
  for (const char* name : {"SilentInstalledAppsEnabled", "OemPreInstalledAppsEnabled", "PreInstalledAppsEnabled",
                           "PreInstalledAppsEverEnabled"})
    EXPECT_EQ(dword("HKCU", kSuggested, name), 0u) << name;
  EXPECT_FALSE(win->HasKey("HKLM", kPolicy));
  EXPECT_FALSE(win->HasKey("HKLM", std::string(kDeprovisioned) + "\\Microsoft.BingNews_8wekyb3d8bbwe"));
  ASSERT_FALSE(res.BackupDir.empty());
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(res.BackupDir)) files.push_back(f.path().filename());
  EXPECT_THAT(files, ElementsAre("001 ContentDeliveryManager.reg"));
}

TEST_F(WinApps, AnAdministratorRemovesForEveryUserAndDeprovisions) {
  win->Admin = true;
  win->Pkgs = {pkg("Microsoft.BingWeather")};
  const AppReport r = eng->ScanApps();
  const AppResult res = eng->RemoveApps(r, {"app/0"});
  EXPECT_THAT(res.Removed, ElementsAre("날씨"));
  EXPECT_THAT(win->Removed, ElementsAre("Microsoft.BingWeather_1.0.0.0_x64__8wekyb3d8bbwe",
                                        "provisioned:Microsoft.BingWeather"));
  EXPECT_TRUE(win->HasKey("HKLM", std::string(kDeprovisioned) + "\\Microsoft.BingWeather_8wekyb3d8bbwe"));
  EXPECT_EQ(dword("HKLM", kPolicy, "DisableWindowsConsumerFeatures"), 1u);
  EXPECT_EQ(dword("HKCU", kSuggested, "PreInstalledAppsEnabled"), 0u);
  EXPECT_EQ(res.Note, "모든 사용자 계정에서 삭제하고, Windows가 앱을 자동으로 다시 설치하지 않도록 설정했습니다.");
  EXPECT_EQ(res.BackupDir, "") << "neither key was there to export";
}

TEST_F(WinApps, ForgedOrVanishedPackagesAreRefusedAndNothingIsWritten) {
  win->Pkgs = {pkg("Microsoft.BingNews"), pkg("Microsoft.BingSports"), pkg("Microsoft.People")};
  AppReport r = eng->ScanApps();
  BuiltinApp& news = r.Apps[find(r, "Microsoft.BingNews") - r.Apps.data()];
  news.fullName = "Microsoft.BingNews_1 -AllUsers";
  BuiltinApp& sports = r.Apps[find(r, "Microsoft.BingSports") - r.Apps.data()];
  sports.BundleID = "Contoso.Sports";
  win->Pkgs.pop_back();  // People went since the scan
  win->SetValue("HKCU", kSuggested, {}, "SilentInstalledAppsEnabled", kRegDWORD, "", 1, {});

  const AppResult res = eng->RemoveApps(r, {"app/0", "app/1", "app/2"});
  EXPECT_THAT(res.Removed, IsEmpty());
  ASSERT_EQ(res.Failed.size(), 3u);
  std::map<std::string, std::string> why;
  for (const Skip& s : res.Failed) why[s.Name] = s.Reason;
  EXPECT_EQ(why["뉴스"], "검사 후 변경됨");
  EXPECT_EQ(why["스포츠"], "검사 후 변경됨");
  EXPECT_EQ(why["피플"], "삭제 실패");
  EXPECT_THAT(win->Removed, IsEmpty());
  EXPECT_EQ(dword("HKCU", kSuggested, "SilentInstalledAppsEnabled"), 1u);
  EXPECT_EQ(res.Note, "");
  EXPECT_EQ(res.BackupDir, "");
}

}  // namespace
}  // namespace sorvo::clean
