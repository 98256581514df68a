#include "internal/clean/win/scans.h"

#include <sys/stat.h>

#include <map>
#include <set>

#include "internal/clean/friendly.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/index.h"
#include "internal/clean/scan_items.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using Names = std::set<std::string, std::less<>>;

constexpr int64_t kLargeLeftover = int64_t{1} << 30;
constexpr auto kLeftoverAge = std::chrono::hours(24 * 30);

bool isCacheName(std::string_view lower) {
  static const Names names{"cache",           "code cache",    "gpucache",    "dawncache",  "dawngraphitecache",
                           "dawnwebgpucache", "grshadercache", "shadercache", "cacheddata", "cache_data"};
  return names.contains(lower);
}

// Top-level folders the app-cache scan leaves to the browser, graphics and
// developer scans, to the system or to this program.
bool skippedAppFolder(std::string_view lower) {
  static const Names names{
      "microsoft", "packages", "temp",      "google", "mozilla",  "bravesoftware", "naver",     "opera software",
      "vivaldi",   "chromium", "programs",  "sorvo",  "npki",     "crashdumps",    "d3dscache", "nvidia",
      "amd",       "intel",    "npm-cache", "pip",    "go-build", "yarn",          "nuget"};
  return names.contains(lower);
}

struct NamedFolder {
  const char* name;    // translation key
  const char* folder;  // relative to the row's base
};

constexpr NamedFolder kGraphicsCaches[] = {
    {i18n::Key("DirectX 셰이더 캐시"), "D3DSCache"},
    {i18n::Key("NVIDIA 셰이더 캐시"), "NVIDIA/DXCache"},
    {i18n::Key("NVIDIA 셰이더 캐시"), "NVIDIA/GLCache"},
    {i18n::Key("AMD 셰이더 캐시"), "AMD/DxCache"},
    {i18n::Key("AMD 셰이더 캐시"), "AMD/GLCache"},
    {i18n::Key("AMD 셰이더 캐시"), "AMD/VkCache"},
    {i18n::Key("Intel 셰이더 캐시"), "Intel/ShaderCache"},
    {i18n::Key("인터넷 임시 파일"), "Microsoft/Windows/INetCache"},
};

struct LogFolder {
  const char* name;  // translation key
  bool common;       // under ProgramData (else LocalAppData); needs administrator rights
  const char* folder;
};

constexpr LogFolder kLogFolders[] = {
    {i18n::Key("프로그램 충돌 기록"), false, "CrashDumps"},
    {i18n::Key("오류 보고서"), false, "Microsoft/Windows/WER/ReportArchive"},
    {i18n::Key("오류 보고서 (대기)"), false, "Microsoft/Windows/WER/ReportQueue"},
    {i18n::Key("모든 사용자 오류 보고서"), true, "Microsoft/Windows/WER/ReportArchive"},
    {i18n::Key("모든 사용자 오류 보고서 (대기)"), true, "Microsoft/Windows/WER/ReportQueue"},
};

struct DevFolder {
  const char* name;  // translation key
  const char* folder;
  std::vector<std::string> processes;
};

const std::vector<DevFolder>& devFolders() {
  static const std::vector<DevFolder> rows{
      {i18n::Key("npm 캐시"), "npm-cache", {"node"}},
      {i18n::Key("pip 캐시"), "pip/Cache", {"python"}},
      {i18n::Key("Go 빌드 캐시"), "go-build", {}},
      {i18n::Key("Yarn 캐시"), "Yarn/Cache", {"node"}},
      {i18n::Key("NuGet 캐시"), "NuGet/v3-cache", {"devenv"}},
  };
  return rows;
}

const std::vector<Browser>& winBrowsers() {
  auto chromium = [](const std::string& base) {
    std::vector<std::string> patterns = chromiumSet({base + "/*/Cache"}, base);
    for (std::string& p : patterns) p = "L:" + p;
    return patterns;
  };
  static const std::vector<Browser> browsers{
      {i18n::Key("Google Chrome"), {"chrome"}, chromium("Google/Chrome/User Data")},
      {i18n::Key("Microsoft Edge"), {"msedge"}, chromium("Microsoft/Edge/User Data")},
      {i18n::Key("네이버 웨일"), {"whale"}, chromium("Naver/Naver Whale/User Data")},
      {i18n::Key("Brave"), {"brave"}, chromium("BraveSoftware/Brave-Browser/User Data")},
      {i18n::Key("Vivaldi"), {"vivaldi"}, chromium("Vivaldi/User Data")},
      {i18n::Key("Opera"),
       {"opera"},
       {"L:Opera Software/Opera Stable/Cache", "L:Opera Software/Opera Stable/Default/Cache",
        "R:Opera Software/Opera Stable/Code Cache", "R:Opera Software/Opera Stable/Default/Code Cache"}},
      {i18n::Key("Firefox"), {"firefox"}, {"L:Mozilla/Firefox/Profiles/*/cache2"}},
  };
  return browsers;
}

// The keep list, each name lower-cased and in normName form.
const Names& keepNames() {
  static const Names names = [] {
    static constexpr std::string_view list[] = {"microsoft",
                                                "packages",
                                                "temp",
                                                "programs",
                                                "comms",
                                                "connecteddevicesplatform",
                                                "d3dscache",
                                                "crashdumps",
                                                "history",
                                                "virtualstore",
                                                "publishers",
                                                "google",
                                                "mozilla",
                                                "apple",
                                                "apple computer",
                                                "adobe",
                                                "nvidia",
                                                "nvidia corporation",
                                                "amd",
                                                "ati",
                                                "intel",
                                                "realtek",
                                                "package cache",
                                                "squirreltemp",
                                                "elevateddiagnostics",
                                                "peopleappdata",
                                                "placeholdertileappdata",
                                                "tiledatalayer",
                                                "gamedvr",
                                                "onedrive",
                                                "sorvo",
                                                "npki",
                                                "sun",
                                                "oracle",
                                                "java",
                                                "javasoft",
                                                "common files",
                                                "windowsapps",
                                                "identities",
                                                "media center programs",
                                                "microsoft help",
                                                "desktop.ini",
                                                "windows",
                                                "windowspowershell",
                                                "application data",
                                                "cache",
                                                "logs",
                                                "log",
                                                "diagnostics",
                                                "fontcache",
                                                "iconcache",
                                                "thumbcache",
                                                "crypto",
                                                "vault",
                                                "credentials",
                                                "protect",
                                                "systemcertificates",
                                                "spoolerlogs",
                                                "ssh",
                                                "gnupg",
                                                "steam",
                                                "epic",
                                                "origin",
                                                "battle.net",
                                                "blizzard entertainment",
                                                "ahnlab",
                                                "estsoft",
                                                "naver",
                                                "kakao",
                                                "daum",
                                                "hnc",
                                                "hancom",
                                                "haansoft",
                                                "nexon",
                                                "netmarble",
                                                "ncsoft",
                                                "samsung",
                                                "lg electronics",
                                                "dell",
                                                "hp",
                                                "lenovo",
                                                "asus",
                                                "acer",
                                                "docker",
                                                "wsl",
                                                "ubuntu",
                                                "github",
                                                "githubdesktop",
                                                "code",
                                                "cursor",
                                                "jetbrains",
                                                "python",
                                                "pip",
                                                "npm",
                                                "npm-cache",
                                                "node",
                                                "nodejs",
                                                "yarn",
                                                "go",
                                                "go-build",
                                                "nuget",
                                                "dotnet",
                                                ".net",
                                                "vs",
                                                "visual studio",
                                                "visualstudio",
                                                "msbuild"};
    Names s;
    for (std::string_view raw : list) {
      const std::string_view name = trimSpace(raw);
      s.insert(lowerCase(name));
      s.insert(normName(name));
    }
    return s;
  }();
  return names;
}

bool isAdmin(const Ctx& ctx) { return ctx.Win && ctx.Win->IsAdmin(); }

// What the scan shows for a folder it may not read without administrator
// rights: the folder, locked, with the advice to restart.
Item adminPlaceholder(const Ctx& ctx, std::string name, const std::string& path) {
  return Item{.Name = std::move(name), .Detail = ctx.tilde(path), .Note = i18n::T(kRestartAsAdmin), .Locked = true};
}

// Items collected by name (or key), in the order names first appear.
class Grouped {
 public:
  Item* find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second];
  }
  Item& add(const std::string& key, Item fresh) {
    auto [it, added] = index_.emplace(key, items_.size());
    if (added) items_.push_back(std::move(fresh));
    return items_[it->second];
  }
  // Appends a target measured as m to item.
  static void addTarget(Item& item, const std::string& path, const Measurement& m, Mode mode) {
    item.Paths.push_back(Target{.Path = path, .Size = m.Bytes, .Mode = mode});
    item.Size += m.Bytes;
    item.Files += m.Files;
    if (m.Newest && *m.Newest > item.newest) item.newest = *m.Newest;
  }
  std::vector<Item>& items() { return items_; }

 private:
  std::map<std::string, size_t> index_;
  std::vector<Item> items_;
};

// A cache folder found, and the name of the item it joins.
struct NamedCache {
  std::string name;
  std::string folder;
};

// Adds the contents of each folder that holds data under its name, all
// measured together.
void addCaches(Ctx& ctx, Grouped& found, const std::vector<NamedCache>& caches) {
  const std::vector<Measurement> measured = measureEach(caches, &NamedCache::folder);
  for (size_t i = 0; i < caches.size(); ++i) {
    const Measurement& m = measured[i];
    ctx.addDenied(static_cast<int>(m.Denied));
    if (m.Bytes <= 0) continue;
    const std::string& name = caches[i].name;
    Item& item = found.add(name, Item{.Name = name, .Checked = true, .InUse = {name}});
    Grouped::addTarget(item, caches[i].folder, m, ModeContents);
  }
}

}  // namespace

std::vector<Item> scanWinAppCache(Ctx& ctx) {
  std::vector<NamedCache> caches;
  for (const std::string& base : {ctx.Env.Win.LocalAppData, ctx.Env.Win.AppData}) {
    if (base.empty()) continue;
    for (const DirEntry& app : ctx.list(base)) {
      if (!app.isDir() || skippedAppFolder(lowerCase(app.Name)) || app.Name.starts_with('.')) continue;
      const std::string appDir = joinPath({base, app.Name});
      for (const DirEntry& sub : ctx.list(appDir)) {
        if (!sub.isDir()) continue;
        const std::string subDir = joinPath({appDir, sub.Name});
        if (isCacheName(lowerCase(sub.Name))) {
          caches.push_back({app.Name, subDir});
          continue;
        }
        for (const DirEntry& inner : ctx.list(subDir))
          if (inner.isDir() && isCacheName(lowerCase(inner.Name)))
            caches.push_back({app.Name, joinPath({subDir, inner.Name})});
      }
    }
  }
  if (const std::string& local = ctx.Env.Win.LocalAppData; !local.empty())
    for (const NamedFolder& row : kGraphicsCaches)
      if (const std::string dir = joinPath({local, row.folder}); isFolder(dir)) caches.push_back({i18n::T(row.name), dir});
  Grouped found;
  addCaches(ctx, found, caches);
  for (Item& item : found.items()) {
    item.Detail = placesDetail(ctx, item);
    markRunning(ctx, item);
  }
  return std::move(found.items());
}

std::vector<Item> scanWinBrowsers(Ctx& ctx) {
  const WinPaths w = ctx.Env.Win;
  return scanBrowserSet(ctx, winBrowsers(), [w](const std::string& pattern) {
    const std::string rel = pattern.size() >= 2 ? pattern.substr(2) : std::string();
    return patternUnder(pattern.starts_with("R:") ? w.AppData : w.LocalAppData, rel);
  });
}

std::vector<Item> scanWinLogs(Ctx& ctx) {
  const bool admin = isAdmin(ctx);
  std::vector<Item> items;
  for (const LogFolder& row : kLogFolders) {
    const std::string& base = row.common ? ctx.Env.Win.ProgramData : ctx.Env.Win.LocalAppData;
    if (base.empty()) continue;
    const std::string path = joinPath({base, row.folder});
    if (!isFolder(path)) continue;
    if (!row.common || admin) {
      if (auto item = ctx.pathItem(i18n::T(row.name), path, ModeContents)) items.push_back(std::move(*item));
    } else {
      items.push_back(adminPlaceholder(ctx, i18n::T(row.name), path));
    }
  }
  return items;
}

std::vector<Item> scanWinTemp(Ctx& ctx) {
  std::vector<Item> items = scanTemp(ctx);
  if (ctx.Env.Win.Windir.empty()) return items;
  const std::string dir = joinPath({ctx.Env.Win.Windir, "Temp"});
  if (!isFolder(dir)) return items;
  constexpr const char* name = i18n::Key("Windows 임시 파일");
  if (!isAdmin(ctx))
    items.push_back(adminPlaceholder(ctx, i18n::T(name), dir));
  else if (auto item = tempItem(ctx, dir, name))
    items.push_back(std::move(*item));
  return items;
}

std::vector<Item> scanWinDev(Ctx& ctx) {
  if (ctx.Env.Win.LocalAppData.empty()) return {};
  std::vector<PathCandidate> found;
  for (const DevFolder& row : devFolders())
    if (const std::string dir = joinPath({ctx.Env.Win.LocalAppData, row.folder}); isFolder(dir))
      found.push_back({i18n::T(row.name), dir, ModeContents, row.processes});
  return runningMarked(ctx, std::move(found));
}

std::vector<Item> scanWinLeftovers(Ctx& ctx) {
  const bool admin = isAdmin(ctx);
  const TimePoint now = ctx.now();
  const WinPaths& w = ctx.Env.Win;
  struct Base {
    const std::string& path;
    bool needsAdmin;
  };
  // The data folders of programs that are neither installed nor running,
  // measured together.
  struct Candidate {
    std::string path;
    std::string name;
    bool needsAdmin;
  };
  std::vector<Candidate> candidates;
  for (const Base& base :
       {Base{w.AppData, false}, Base{w.LocalAppData, false}, Base{w.LocalLow, false}, Base{w.ProgramData, true}}) {
    if (base.path.empty()) continue;
    for (const DirEntry& e : ctx.list(base.path)) {
      if (!e.isDir() || winKeepName(e.Name)) continue;
      if (ctx.Installed && ctx.Installed->UsesName(e.Name)) continue;
      if (ctx.Running && !ctx.Running->Uses(e.Name).empty()) continue;
      candidates.push_back({joinPath({base.path, e.Name}), e.Name, base.needsAdmin});
    }
  }
  const std::vector<Measurement> measured = measureEach(candidates, &Candidate::path);

  Grouped found;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    const Measurement& m = measured[i];
    ctx.addDenied(static_cast<int>(m.Denied));
    // Recently touched data may belong to a program we cannot see.
    if (m.Bytes <= 0 || !m.Newest || now - *m.Newest < kLeftoverAge) continue;
    Item& item = found.add(normName(c.name), Item{.Name = friendly(c.name), .Checked = true, .InUse = {c.name}});
    if (c.needsAdmin && !admin) {
      item.Locked = true;
      item.Note = i18n::T(kRestartAsAdmin);
    }
    Grouped::addTarget(item, c.path, m, ModeWhole);
    if (hasUserData(c.path)) item.Note = i18n::T("자동 저장 또는 백업 데이터가 포함되어 있습니다.");
  }
  for (Item& item : found.items()) {
    item.Detail = placesDetail(ctx, item);
    if (item.Note.empty() && item.Size >= kLargeLeftover) item.Note = i18n::T("1GB 이상인 항목입니다.");
  }
  return std::move(found.items());
}

std::vector<Item> scanWinRecycle(Ctx& ctx) {
  if (!ctx.Win) return {};
  const WinSystem::Bin bin = ctx.Win->RecycleBin();
  if (bin.items <= 0) return {};
  return {Item{.Name = i18n::T("휴지통 ({0}개)", bin.items),
               .Detail = i18n::T("모든 드라이브의 휴지통"),
               .Size = bin.bytes,
               .Files = bin.items,
               .Checked = true,
               .Paths = {Target{.Path = "휴지통", .Size = bin.bytes, .Special = std::string(kRecycleBin), .Virtual = true}}}};
}

bool winKeepName(std::string_view name) {
  const std::string norm = normName(name);
  if (keepNames().contains(lowerCase(name)) || keepNames().contains(norm)) return true;
  if (norm.size() < 4) return true;
  if (name.starts_with('.') || name.starts_with('{') || name.starts_with('~')) return true;
  return isNPKI(name);
}

int64_t fileSize(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_blocks) * 512;
}

}  // namespace sorvo::clean
