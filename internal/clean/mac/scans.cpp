// The scanners of the macOS junk rules other than the leftover finder.

#include <unistd.h>

#include "internal/clean/friendly.h"
#include "internal/clean/guard.h"
#include "internal/clean/mac/launch_files.h"
#include "internal/clean/mac/mac_ops.h"
#include "internal/clean/mac/mac_rules.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/mac/mac_words.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// One row of the developer cache table.
struct devCache {
  const char* name;  // a translation key
  const char* path;  // relative to the home folder
  std::vector<std::string> inUse;
};

const std::vector<devCache>& devCaches() {
  static const std::vector<std::string> xcode{"com.apple.dt.Xcode", "xcodebuild", "swift-build"};
  static const std::vector<devCache> rows{
      {i18n::Key("Xcode 빌드 기록 (DerivedData)"), "Library/Developer/Xcode/DerivedData", xcode},
      {i18n::Key("Xcode 기기 지원 파일 (iOS)"), "Library/Developer/Xcode/iOS DeviceSupport", xcode},
      {i18n::Key("Xcode 기기 지원 파일 (watchOS)"), "Library/Developer/Xcode/watchOS DeviceSupport", xcode},
      {i18n::Key("Xcode 기기 지원 파일 (tvOS)"), "Library/Developer/Xcode/tvOS DeviceSupport", xcode},
      {i18n::Key("Xcode 기기 지원 파일 (visionOS)"), "Library/Developer/Xcode/visionOS DeviceSupport", xcode},
      {i18n::Key("Xcode 캐시"), "Library/Caches/com.apple.dt.Xcode", xcode},
      {i18n::Key("Swift 패키지 캐시"), "Library/Caches/org.swift.swiftpm", xcode},
      {i18n::Key("시뮬레이터 캐시"), "Library/Developer/CoreSimulator/Caches", {"com.apple.iphonesimulator"}},
      {i18n::Key("Homebrew 다운로드 파일"), "Library/Caches/Homebrew", {"brew"}},
      {i18n::Key("Go 빌드 캐시"), "Library/Caches/go-build", {}},
      {i18n::Key("pip 캐시"), "Library/Caches/pip", {}},
      {i18n::Key("Yarn 캐시"), "Library/Caches/Yarn", {}},
      {i18n::Key("CocoaPods 캐시"), "Library/Caches/CocoaPods", {}},
      {i18n::Key("node-gyp 캐시"), "Library/Caches/node-gyp", {}},
      {i18n::Key("npm 캐시"), ".npm/_cacache", {"npm"}},
      {i18n::Key("Gradle 캐시"), ".gradle/caches", {"com.google.android.studio", "java", "gradle"}},
  };
  return rows;
}

std::string childOf(const std::string& dir, std::string_view name) { return joinPath({dir, name}); }

std::optional<std::string> linkText(const std::string& path) {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return std::nullopt;
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// The places of the first pass of scanAppSupportCaches: the shared caches
// folder under Application Support, where updaters keep their downloads.
void supportCacheCandidates(Ctx& ctx, std::vector<PathCandidate>& found) {
  const std::string dir = ctx.lib("Application Support", "Caches");
  constexpr std::string_view kUpdater = "-updater";
  for (const DirEntry& e : ctx.list(dir)) {
    const std::string lower = lowerCase(e.Name);
    if (e.Name.starts_with('.') || isAppleName(lower)) continue;
    const auto mode = modeFor(e);
    if (!mode) continue;
    const std::string name =
        lower.ends_with(kUpdater)
            ? i18n::T("{0} 업데이트 파일", titleCase(std::string_view(lower).substr(0, lower.size() - kUpdater.size())))
            : friendly(e.Name);
    std::string_view app = e.Name;
    if (app.ends_with(kUpdater)) app.remove_suffix(kUpdater.size());
    found.push_back({name, childOf(dir, e.Name), *mode, {std::string(app)}});
  }
}

bool embedsWebEngine(const std::string& dir) {
  for (std::string_view marker : webCacheMarkers())
    if (isFolder(childOf(dir, marker))) return true;
  return false;
}

// The second pass: the web-engine caches inside the data folders of
// applications still in use. Folders of removed applications are the
// leftover finder's.
void scanWebCaches(Ctx& ctx, std::vector<Item>& items) {
  const std::string base = ctx.lib("Application Support");
  for (const DirEntry& e : ctx.list(base)) {
    if (!e.isDir() || e.Name.starts_with('.')) continue;
    const std::string lower = lowerCase(e.Name);
    if (isAppleName(lower) || isSystemSupportWord(normName(e.Name)) || lower == "caches" || isBrowserCacheName(lower) ||
        isReservedCacheName(lower))
      continue;
    if (!nameInUse(ctx, e.Name)) continue;
    const std::string dir = childOf(base, e.Name);
    if (!embedsWebEngine(dir)) continue;
    Item item{.Name = i18n::T("{0} 웹 캐시", friendly(e.Name)), .Checked = true, .InUse = {e.Name}};
    for (std::string_view folder : webCacheFolders()) {
      const std::string path = childOf(dir, folder);
      if (!isFolder(path)) continue;
      const Measurement m = measure(path);
      ctx.addDenied(static_cast<int>(m.Denied));
      if (m.Bytes <= 0) continue;
      item.Size += m.Bytes;
      item.Files += m.Files;
      if (m.Newest && *m.Newest > item.newest) item.newest = *m.Newest;
      item.Paths.push_back(Target{.Path = path, .Size = m.Bytes, .Mode = ModeContents});
    }
    if (item.Paths.empty()) continue;
    item.Detail = placesDetail(ctx, item);
    markRunning(ctx, item);
    items.push_back(std::move(item));
  }
}

// The items of the cache places found, measured together and marked with
// their running applications, then the web-engine caches.
std::vector<Item> withWebCaches(Ctx& ctx, std::vector<PathCandidate> found) {
  std::vector<Item> items = runningMarked(ctx, std::move(found));
  scanWebCaches(ctx, items);
  return items;
}

// Launch jobs of the startup folders whose program is gone.
void brokenLaunchJobs(Ctx& ctx, std::vector<Item>& items) {
  for (const startupDir& dir : startupDirs(ctx.Env)) {
    for (const launchEntry& e : launchEntries(dir.path)) {
      if (!e.broken) continue;
      const Measurement m = measure(e.path);
      ctx.addDenied(static_cast<int>(m.Denied));
      const std::string shown = friendly(e.label);
      Item item{
          .Name = dir.kind == "daemon" ? i18n::T("시스템 서비스: {0}", shown) : i18n::T("자동 실행 항목: {0}", shown),
          .Detail = i18n::T("대상 없음: {0}", ctx.tilde(e.program)),
          .Size = m.Bytes,
          .Files = 1,
          .Checked = true,
          .Admin = dir.admin};
      if (dir.admin) item.Note = i18n::T("모든 사용자 항목입니다. 관리자 암호가 필요합니다.");
      // The application may come back between scan and clean (reinstalled);
      // then its job is healthy again and must stay.
      item.Paths.push_back(Target{.Path = e.path,
                                  .Size = m.Bytes,
                                  .Mode = ModeWhole,
                                  .BrokenLink = e.link,
                                  .Admin = dir.admin,
                                  .check = [env = ctx.Env, path = e.path]() -> errors::Error {
                                    return errors::errorOf(checkStartup(env, path));
                                  }});
      items.push_back(std::move(item));
    }
  }
}

// Preference files the system's validator rejects, asked about in one call.
void damagedPreferences(Ctx& ctx, std::vector<Item>& items) {
  MacOps* mac = macOps(ctx.Sys.get());
  if (!mac) return;
  const std::string dir = ctx.lib("Preferences");
  std::vector<std::string> candidates;
  for (const DirEntry& e : ctx.list(dir))
    if (e.isRegular() && e.Name.ends_with(".plist") && !isAppleName(lowerCase(e.Name)))
      candidates.push_back(childOf(dir, e.Name));
  if (candidates.empty()) return;
  const std::map<std::string, std::string> bad = mac->BadPlists(candidates);
  for (const std::string& path : candidates) {
    if (!bad.contains(path)) continue;
    const Measurement m = measure(path);
    ctx.addDenied(static_cast<int>(m.Denied));
    items.push_back(Item{.Name = i18n::T("손상된 설정 파일: {0}", friendly(baseName(path))),
                         .Detail = ctx.tilde(path),
                         .Size = m.Bytes,
                         .Files = 1,
                         .Checked = true,
                         .Paths = {Target{.Path = path, .Size = m.Bytes, .Mode = ModeWhole}}});
  }
}

// Links in the program folders whose target is gone.
void danglingLinks(Ctx& ctx, std::vector<Item>& items) {
  for (const std::string& bin : ctx.Env.Bins) {
    for (const DirEntry& e : ctx.list(bin)) {
      const std::string path = childOf(bin, e.Name);
      if (!e.isLink() || !isGone(path)) continue;
      items.push_back(Item{.Name = i18n::T("끊어진 링크: {0}", e.Name),
                           .Detail = i18n::T("대상 없음: {0}", ctx.tilde(linkText(path).value_or(""))),
                           .Checked = true,
                           .Paths = {Target{.Path = path, .Mode = ModeWhole, .BrokenLink = true}}});
    }
  }
}

}  // namespace

const std::vector<Browser>& macBrowsers() {
  static const std::vector<Browser> browsers{
      {"Google Chrome",
       {"com.google.Chrome"},
       chromiumSet({"Library/Caches/Google/Chrome"}, "Library/Application Support/Google/Chrome")},
      {"Microsoft Edge",
       {"com.microsoft.edgemac"},
       chromiumSet({"Library/Caches/Microsoft Edge"}, "Library/Application Support/Microsoft Edge")},
      {"Brave",
       {"com.brave.Browser"},
       chromiumSet({"Library/Caches/BraveSoftware/Brave-Browser"},
                   "Library/Application Support/BraveSoftware/Brave-Browser")},
      {i18n::Key("네이버 웨일"),
       {"com.naver.Whale"},
       chromiumSet({"Library/Caches/Naver/Whale", "Library/Caches/com.naver.Whale"},
                   "Library/Application Support/Naver/Whale")},
      {"Vivaldi",
       {"com.vivaldi.Vivaldi"},
       chromiumSet({"Library/Caches/Vivaldi", "Library/Caches/com.vivaldi.Vivaldi"},
                   "Library/Application Support/Vivaldi")},
      {"Opera",
       {"com.operasoftware.Opera"},
       {"Library/Caches/com.operasoftware.Opera", "Library/Application Support/com.operasoftware.Opera/Code Cache",
        "Library/Application Support/com.operasoftware.Opera/GPUCache"}},
      {"Arc",
       {"company.thebrowser.Browser"},
       chromiumSet({"Library/Caches/Arc", "Library/Caches/company.thebrowser.Browser"},
                   "Library/Application Support/Arc/User Data")},
      {"Firefox",
       {"org.mozilla.firefox"},
       {"Library/Caches/Firefox/Profiles/*/cache2", "Library/Caches/Mozilla/updates",
        "Library/Caches/org.mozilla.firefox"}},
      {"Safari", {"com.apple.Safari"}, {"Library/Caches/com.apple.Safari"}},
  };
  return browsers;
}

std::vector<Item> scanAppCache(Ctx& ctx) {
  std::vector<PathCandidate> found;
  const std::string dir = ctx.lib("Caches");
  for (const DirEntry& e : ctx.list(dir)) {
    const std::string lower = lowerCase(e.Name);
    if (isAppleName(lower) || isReservedCacheName(lower) || isBrowserCacheName(lower) || isDevCacheName(lower) ||
        isDaemonName(e.Name))
      continue;
    if (const auto mode = modeFor(e)) found.push_back({friendly(e.Name), childOf(dir, e.Name), *mode, {e.Name}});
  }
  supportCacheCandidates(ctx, found);
  return withWebCaches(ctx, std::move(found));
}

std::vector<Item> scanAppSupportCaches(Ctx& ctx) {
  std::vector<PathCandidate> found;
  supportCacheCandidates(ctx, found);
  return withWebCaches(ctx, std::move(found));
}

std::vector<Item> scanBrowsers(Ctx& ctx) {
  const std::string home = ctx.Env.Home;
  return scanBrowserSet(ctx, macBrowsers(), [&](const std::string& p) { return patternUnder(home, p); });
}

std::vector<Item> scanLogs(Ctx& ctx) {
  std::vector<PathCandidate> found;
  const std::string dir = ctx.lib("Logs");
  for (const DirEntry& e : ctx.list(dir)) {
    if (e.Name.starts_with('.')) continue;
    const auto mode = modeFor(e);
    if (!mode) continue;
    const std::string name = e.Name == "DiagnosticReports" ? i18n::T("오류 보고서") : friendly(e.Name);
    found.push_back({name, childOf(dir, e.Name), *mode});
  }
  return ctx.pathItems(std::move(found));
}

std::vector<Item> scanDev(Ctx& ctx) {
  std::vector<PathCandidate> found;
  for (const devCache& row : devCaches()) {
    const std::string path = joinPath({ctx.Env.Home, row.path});
    if (isFolder(path)) found.push_back({i18n::T(row.name), path, ModeContents, row.inUse});
  }
  std::vector<Item> items = ctx.pathItems(std::move(found));
  for (Item& item : items) {
    const std::string first = markRunning(ctx, item);
    if (first == "com.apple.dt.Xcode")
      item.Note = i18n::T("Xcode 실행 중입니다. 정리 후 Xcode를 다시 시작하세요.");
    else if (first == "xcodebuild" || first == "swift-build")
      item.Note = i18n::T("Xcode 빌드 도구가 실행 중입니다. 빌드가 끝난 뒤 정리하세요.");
  }
  return items;
}

std::vector<Item> scanTrash(Ctx& ctx) {
  const std::string dir = joinPath({ctx.Env.Home, ".Trash"});
  auto entries = listEntries(dir);
  if (!entries) {
    if (!isDenied(entries.error())) return {};
    ctx.addDenied(1);
    return {lockedItem(i18n::T("휴지통"))};
  }
  if (entries->empty()) return {};
  auto item = ctx.pathItem(i18n::T("휴지통"), dir, ModeContents);
  if (!item) return {};
  item->Name = i18n::T("휴지통 ({0}개)", entries->size());
  return {std::move(*item)};
}

std::vector<Item> scanBroken(Ctx& ctx) {
  std::vector<Item> items;
  brokenLaunchJobs(ctx, items);
  damagedPreferences(ctx, items);
  danglingLinks(ctx, items);
  return items;
}

}  // namespace sorvo::clean
