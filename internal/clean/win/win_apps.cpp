#include "internal/clean/win/win_apps.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "internal/clean/engine.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/text.h"
#include "internal/clean/win/uninstall.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using i18n::Key;

constexpr const char* kSuggestedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";
constexpr const char* kPolicyKey = "Software\\Policies\\Microsoft\\Windows\\CloudContent";
constexpr const char* kDeprovisioned =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Appx\\AppxAllUserStore\\Deprovisioned";

bool sameName(std::string_view a, std::string_view b) { return lowerCase(a) == lowerCase(b); }

const std::string* protectedLabel(std::string_view name) {
  for (const auto& [package, label] : winProtectedApps())
    if (sameName(package, name)) return &label;
  return nullptr;
}

// The folder a package's install location names on the simulated drive;
// "" for one that is not on it, which is then not measured.
std::string hostFolder(const Env& env, const std::string& location) {
  std::string path = expandWinEnv(env, location);
  if (!path.starts_with('/')) return {};
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The name the page shows: the label, and for a row of a maker's many
// packages the last part of the package's own name.
std::string displayName(const winBuiltin& row, const std::string& package) {
  const std::string label = i18n::T(row.label);
  const size_t dot = package.rfind('.');
  if (!row.prefix || dot == std::string::npos || dot + 1 == package.size()) return label;
  return label + ": " + package.substr(dot + 1);
}

// A full name that could change the meaning of the removal's command line
// (quotes, a separator, a space) is not one the package store gave.
bool validFullName(const std::string& fullName) {
  return !fullName.empty() && fullName.find_first_of("'\"; ") == std::string::npos;
}

// Exports the key before anything in it changes, when there is one to read.
void backUp(Engine& eng, const std::string& root, const std::string& key) {
  if (!eng.Win->RegValues(root, key)) return;
  (void)eng.Win->RegBackup(root, key, eng.nextBackupFile(RegRef{.Root = root, .Key = key}));
}

// Tells Windows not to install suggested apps again: for this user, and
// with administrator rights by policy for every user. Failures change
// nothing in the result.
std::string stopSuggestions(Engine& eng, bool admin) {
  backUp(eng, "HKCU", kSuggestedKey);
  for (const char* name : {"SilentInstalledAppsEnabled", "OemPreInstalledAppsEnabled", "PreInstalledAppsEnabled",
                           "PreInstalledAppsEverEnabled"})
    (void)eng.Win->RegSetDWORD("HKCU", kSuggestedKey, name, 0);
  if (!admin) return i18n::T("이 사용자 계정에서 Windows가 추천 앱을 자동으로 설치하지 않도록 설정했습니다.");
  backUp(eng, "HKLM", kPolicyKey);
  (void)eng.Win->RegSetDWORD("HKLM", kPolicyKey, "DisableWindowsConsumerFeatures", 1);
  return i18n::T("모든 사용자 계정에서 삭제하고, Windows가 앱을 자동으로 다시 설치하지 않도록 설정했습니다.");
}

// Removes the app for this user and, for an administrator, for every user
// and for accounts yet to come; only the first removal decides.
errors::Error removePackage(WinSystem& win, const BuiltinApp& app, bool admin) {
  SORVO_TRY(win.RemovePackage(app.fullName, false));
  if (!admin) return {};
  (void)win.RemovePackage(app.fullName, true);
  (void)win.RemoveProvisioned(app.BundleID);
  if (!app.family.empty() && app.family.find_first_of("\\/") == std::string::npos)
    (void)win.RegCreateKey("HKLM", std::string(kDeprovisioned) + "\\" + app.family);
  return {};
}

class winApps final : public AppsTool {
 public:
  AppReport Scan(Engine& eng) override { return winScanApps(eng); }
  // Packages carry no icon the page could show.
  std::string Icon(Engine&, const AppReport&, const std::string&) override { return {}; }
  AppResult Remove(Engine& eng, const AppReport& report, const std::vector<std::string>& ids) override {
    return winRemoveApps(eng, report, ids);
  }
};

}  // namespace

const std::vector<winBuiltin>& winBuiltinApps() {
  static const std::vector<winBuiltin> table{
      {"Microsoft.BingNews", Key("뉴스")},
      {"Microsoft.BingWeather", Key("날씨")},
      {"Microsoft.BingFinance", Key("금융")},
      {"Microsoft.BingSports", Key("스포츠")},
      {"Microsoft.BingSearch", Key("Bing 검색")},
      {"Microsoft.GetHelp", Key("도움말 보기")},
      {"Microsoft.Getstarted", Key("팁")},
      {"Microsoft.MicrosoftSolitaireCollection", Key("Microsoft Solitaire Collection")},
      {"Microsoft.MicrosoftOfficeHub", Key("Microsoft 365 (Office)")},
      {"Microsoft.People", Key("피플")},
      {"Microsoft.WindowsFeedbackHub", Key("피드백 허브")},
      {"Microsoft.XboxApp", Key("Xbox Console Companion")},
      {"Microsoft.GamingApp", Key("Xbox")},
      {"Microsoft.XboxGamingOverlay", Key("Xbox Game Bar")},
      {"Microsoft.ZuneMusic", Key("미디어 플레이어 (그루브 음악)")},
      {"Microsoft.ZuneVideo", Key("영화 및 TV")},
      {"Clipchamp.Clipchamp", Key("Clipchamp")},
      {"Microsoft.Todos", Key("Microsoft To Do")},
      {"Microsoft.PowerAutomateDesktop", Key("Power Automate")},
      {"Microsoft.WindowsMaps", Key("지도")},
      {"Microsoft.YourPhone", Key("휴대폰과 연결")},
      {"Microsoft.SkypeApp", Key("Skype")},
      {"Microsoft.MixedReality.Portal", Key("혼합 현실 포털")},
      {"Microsoft.Microsoft3DViewer", Key("3D 뷰어")},
      {"Microsoft.MSPaint", Key("그림판 3D")},
      {"Microsoft.Office.OneNote", Key("OneNote for Windows 10")},
      {"Microsoft.WindowsAlarms", Key("알람 및 시계")},
      {"Microsoft.WindowsSoundRecorder", Key("녹음기")},
      {"Microsoft.549981C3F5F10", Key("Cortana")},
      {"MicrosoftCorporationII.QuickAssist", Key("빠른 지원")},
      {"MicrosoftTeams", Key("Microsoft Teams (개인)")},
      {"MSTeams", Key("Microsoft Teams")},
      {"Microsoft.OutlookForWindows", Key("Outlook (새 버전)")},
      {"Microsoft.Windows.DevHome", Key("Dev Home")},
      {"Microsoft.MicrosoftStickyNotes", Key("스티커 메모")},
      {"Microsoft.WindowsCamera", Key("카메라")},
      {"Microsoft.Copilot", Key("Copilot")},
      {"Microsoft.Windows.Ai.Copilot.Provider", Key("Copilot")},
      {"king.com.", Key("King 게임 (Candy Crush 등)"), true},
      {"SpotifyAB.SpotifyMusic", Key("Spotify")},
      {"Disney.", Key("Disney+"), true},
      {"BytedancePte.Ltd.TikTok", Key("TikTok")},
      {"Facebook.", Key("Facebook·Instagram"), true},
      {"AmazonVideo.PrimeVideo", Key("Prime Video")},
      {"5A894077.McAfeeSecurity", Key("McAfee (체험판)")},
  };
  return table;
}

const std::vector<std::pair<std::string, std::string>>& winProtectedApps() {
  static const std::vector<std::pair<std::string, std::string>> table{
      {"Microsoft.WindowsStore", Key("Microsoft Store")},
      {"Microsoft.WindowsCalculator", Key("계산기")},
      {"Microsoft.Windows.Photos", Key("사진")},
      {"Microsoft.WindowsNotepad", Key("메모장")},
      {"Microsoft.Paint", Key("그림판")},
      {"Microsoft.WindowsTerminal", Key("터미널")},
      {"Microsoft.ScreenSketch", Key("캡처 도구")},
      {"Microsoft.SecHealthUI", Key("Windows 보안")},
      {"Microsoft.DesktopAppInstaller", Key("앱 설치 관리자")},
  };
  return table;
}

std::optional<winBuiltin> winBuiltinFor(std::string_view name) {
  const std::string lower = lowerCase(name);
  for (const winBuiltin& row : winBuiltinApps()) {
    const std::string package = lowerCase(row.package);
    if (lower == package || (row.prefix && lower.starts_with(package))) return row;
  }
  return std::nullopt;
}

AppReport winScanApps(Engine& eng) {
  AppReport report{
      .Notes = {i18n::T("사용 기록을 확인할 수 없어 기본 선택하지 않습니다. 삭제할 앱을 선택하세요."),
                i18n::T("삭제 후 Windows가 앱을 자동으로 다시 설치하지 않도록 설정합니다. 필요 시 Microsoft "
                        "Store에서 다시 설치할 수 있습니다.")},
      .Empty = i18n::T("Windows 기본 앱 중 삭제할 수 있는 앱이 설치되어 있지 않습니다."),
  };
  if (!eng.Win) return report;
  std::vector<AppxPackage> packages;
  if (auto read = eng.Win->Packages())
    packages = std::move(*read);
  else
    report.Empty = i18n::T("기본 앱 목록을 읽을 수 없습니다.");
  std::set<std::string> taken;
  for (const AppxPackage& pkg : packages) {
    if (const std::string* label = protectedLabel(pkg.Name)) {
      const std::string text = i18n::T(*label);
      if (std::find(report.Protected.begin(), report.Protected.end(), text) == report.Protected.end())
        report.Protected.push_back(text);
      continue;
    }
    const auto row = winBuiltinFor(pkg.Name);
    if (!row || pkg.NonRemovable || pkg.IsFramework || !taken.insert(pkg.Name).second) continue;
    BuiltinApp app{.Name = displayName(*row, pkg.Name),
                   .BundleID = pkg.Name,
                   .Path = pkg.InstallLocation,
                   .NoUsage = true,
                   .fullName = pkg.FullName,
                   .family = pkg.FamilyName};
    if (const std::string folder = hostFolder(eng.Env, pkg.InstallLocation); !folder.empty())
      app.Size = measure(folder).Bytes;
    report.Apps.push_back(std::move(app));
  }
  std::stable_sort(report.Apps.begin(), report.Apps.end(),
                   [](const BuiltinApp& a, const BuiltinApp& b) { return a.Name < b.Name; });
  std::sort(report.Protected.begin(), report.Protected.end());
  numberApps(report);
  if (!report.Protected.empty()) {
    const size_t shown = std::min<size_t>(report.Protected.size(), 3);
    const std::vector<std::string_view> first(report.Protected.begin(), report.Protected.begin() + shown);
    report.Notes.insert(report.Notes.begin(),
                        i18n::T("{0} 등 Windows에 필요한 앱은 표시하지 않습니다.", join(first, ", ")));
  }
  report.ID = eng.newReportID();
  return report;
}

AppResult winRemoveApps(Engine& eng, const AppReport& report, const std::vector<std::string>& ids) {
  AppResult result;
  if (!eng.Win) return result;
  eng.beginBackup();
  struct Ended {
    Engine& eng;
    ~Ended() { eng.endBackup(); }
  } ended{eng};
  const bool admin = eng.Win->IsAdmin();
  const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  for (const BuiltinApp& app : report.Apps) {
    if (!wanted.contains(app.ID)) continue;
    if (!winBuiltinFor(app.BundleID) || !validFullName(app.fullName)) {
      result.Failed.push_back(Skip{.Name = app.Name, .Reason = reason(errChanged)});
      continue;
    }
    if (const errors::Error err = removePackage(*eng.Win, app, admin)) {
      result.Failed.push_back(Skip{
          .Name = app.Name,
          .Reason = errors::Is(err, errNeedAdmin) ? i18n::T("관리자 권한 필요") : i18n::T("삭제 실패")});
      continue;
    }
    result.Removed.push_back(app.Name);
    result.Bytes += app.Size;
  }
  if (!result.Removed.empty()) result.Note = stopSuggestions(eng, admin);
  result.BackupDir = eng.backupUsed();
  return result;
}

std::shared_ptr<AppsTool> winAppsTool() { return std::make_shared<winApps>(); }

}  // namespace sorvo::clean
