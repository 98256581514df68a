// The Linux junk rules: what each finds in the XDG folders, the user's
// program folders, snap and flatpak data, and the shared temporary and crash
// folders below the root.

#include "internal/clean/linux/rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "internal/clean/friendly.h"
#include "internal/clean/guard.h"
#include "internal/clean/index.h"
#include "internal/clean/linux/environment.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/scan_items.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using namespace std::chrono_literals;

std::string lowerName(std::string_view name) { return lowerCase(name); }

// Cache folders the app-cache rule leaves to the browser and developer
// rules, to the system or to this program.
bool skippedCacheName(std::string_view lower) {
  static const std::set<std::string, std::less<>> names{
      "google-chrome", "google-chrome-beta", "chromium", "mozilla", "bravesoftware", "microsoft-edge",
      "microsoft-edge-beta", "vivaldi", "opera", "naver-whale", "pip", "go-build", "yarn", "node-gyp", "sessions",
      "dconf", "sorvo", "ms-playwright", "cypress", "pypoetry", "huggingface", "torch", "docker", "virtualenv",
      "pipx", "uv", "keyring", "gnupg", "flatpak"};
  return names.contains(lower);
}

const std::vector<Browser>& linuxBrowsers() {
  auto chromium = [](std::string cacheRoot, std::string_view profileRoot) {
    return chromiumSet({std::move(cacheRoot)}, profileRoot);
  };
  static const std::vector<Browser> browsers = [&] {
    std::vector<Browser> b{
        {i18n::Key("Google Chrome"), {"chrome", "google-chrome"},
         chromium(".cache/google-chrome", ".config/google-chrome")},
        {i18n::Key("Chromium"), {"chromium", "chromium-browser"}, chromium(".cache/chromium", ".config/chromium")},
        {i18n::Key("Microsoft Edge"), {"msedge", "microsoft-edge"},
         chromium(".cache/microsoft-edge", ".config/microsoft-edge")},
        {i18n::Key("Brave"), {"brave", "brave-browser"},
         chromium(".cache/BraveSoftware/Brave-Browser", ".config/BraveSoftware/Brave-Browser")},
        {i18n::Key("네이버 웨일"), {"whale", "naver-whale"}, chromium(".cache/naver-whale", ".config/naver-whale")},
        {i18n::Key("Vivaldi"), {"vivaldi", "vivaldi-bin"}, chromium(".cache/vivaldi", ".config/vivaldi")},
        {i18n::Key("Opera"), {"opera"}, {".cache/opera"}},
        {i18n::Key("Firefox"),
         {"firefox", "firefox-bin"},
         {".cache/mozilla/firefox/*/cache2", "snap/firefox/common/.cache/mozilla/firefox/*/cache2",
          ".var/app/org.mozilla.firefox/cache/mozilla/firefox/*/cache2"}},
    };
    b[1].Patterns.push_back("snap/chromium/common/.cache/chromium");
    return b;
  }();
  return browsers;
}

struct DevCache {
  const char* name;  // translation key
  std::string (*folder)(const Env&);
  std::vector<std::string> processes;
};

std::string underHome(const Env& env, std::string_view rel) { return joinPath({env.Home, rel}); }
std::string underCache(const Env& env, std::string_view rel) { return joinPath({env.Lin.Cache, rel}); }

const std::vector<DevCache>& devCaches() {
  static const std::vector<DevCache> rows{
      {i18n::Key("npm 캐시"), [](const Env& e) { return underHome(e, ".npm/_cacache"); }, {"node", "npm"}},
      {i18n::Key("pip 캐시"), [](const Env& e) { return underCache(e, "pip"); }, {"python", "python3", "pip"}},
      {i18n::Key("Go 빌드 캐시"), [](const Env& e) { return underCache(e, "go-build"); }, {}},
      {i18n::Key("Yarn 캐시"), [](const Env& e) { return underCache(e, "yarn"); }, {"node", "yarn"}},
      {i18n::Key("Yarn 캐시"), [](const Env& e) { return underHome(e, ".yarn/berry/cache"); }, {"node", "yarn"}},
      {i18n::Key("node-gyp 캐시"), [](const Env& e) { return underCache(e, "node-gyp"); }, {"node"}},
      {i18n::Key("Cargo 다운로드 캐시"), [](const Env& e) { return underHome(e, ".cargo/registry/cache"); }, {"cargo"}},
      {i18n::Key("Gradle 캐시"), [](const Env& e) { return underHome(e, ".gradle/caches"); }, {"java", "gradle"}},
  };
  return rows;
}

// The keep list of the leftover scan, each name lower-cased and in normName
// form.
const std::set<std::string, std::less<>>& keepNames() {
  static const std::set<std::string, std::less<>> names = [] {
    static constexpr std::string_view list[] = {
        "autostart", "applications", "systemd", "environment.d", "dconf", "pulse", "pipewire", "wireplumber",
        "gtk-2.0", "gtk-3.0", "gtk-4.0", "gnome-session", "gnome-shell", "gnome-settings-daemon",
        "gnome-control-center", "gnome-online-accounts", "goa-1.0", "evolution", "nautilus", "nemo", "caja",
        "thunar", "xfce4", "lxsession", "lxqt", "lxpanel", "openbox", "cinnamon", "mate", "kde", "kdeconnect",
        "plasma", "kwin", "kded5", "kded6", "akonadi", "baloo", "kactivitymanagerd", "menus",
        "desktop-directories", "mime", "icons", "themes", "fonts", "fontconfig", "sounds", "backgrounds",
        "wallpapers", "keyrings", "gnupg", "ssh", "pki", "nssdb", "trash", "recently-used", "gvfs",
        "gvfs-metadata", "tracker", "tracker3", "ibus", "fcitx", "fcitx5", "nimf", "uim", "hime", "xorg", "x11",
        "xsettingsd", "dbus", "dbus-1", "flatpak", "snap", "containers", "docker", "podman", "lxc", "libvirt",
        "gnome-boxes", "virt-manager", "vmware", "virtualbox", "steam", "lutris", "wine", "bottles", "session",
        "sessions", "user-dirs", "qt5ct", "qt6ct", "kvantum", "kitty", "alacritty", "nvim", "vim", "emacs", "mc",
        "htop", "btop", "neofetch", "fish", "zsh", "bash", "omf", "starship", "npki", "sorvo", "go", "rustup",
        "cargo", "pip", "pipx", "virtualenv", "virtualenvs", "uv", "pnpm", "npm", "node", "yarn", "jupyter",
        "ipython", "matplotlib", "jetbrains", "code", "cups", "sane", "colord", "geoclue", "bluetooth",
        "networkmanager", "nm-applet", "evince", "eog", "totem", "rhythmbox", "gedit", "gnome-text-editor",
        "mozilla", "google", "google-chrome", "chromium", "microsoft-edge", "bravesoftware", "naver-whale",
        "vivaldi", "opera", "keepassxc", "bitwarden", "1password", "remmina", "telepathy", "folks", "zeitgeist",
        "webkitgtk", "webkit2gtk", "gstreamer-1.0", "vulkan", "mesa", "nvidia", "amd", "intel", "libreoffice",
        "onlyoffice"};
    std::set<std::string, std::less<>> s;
    for (std::string_view raw : list) {
      std::string_view name = trimSpace(raw);
      s.insert(lowerCase(name));
      s.insert(normName(name));
    }
    return s;
  }();
  return names;
}

bool ownedByUser(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

// The leftover items of one scan, by key in order of first appearance.
class Leftovers {
 public:
  void add(const std::string& key, const std::string& name, const std::string& path, const Measurement& m) {
    auto [at, fresh] = index_.emplace(key, items_.size());
    if (fresh) items_.push_back(Item{.Name = name, .Checked = true});
    Item& item = items_[at->second];
    item.Paths.push_back(Target{.Path = path, .Size = m.Bytes, .Mode = ModeWhole});
    item.Size += m.Bytes;
    item.Files += m.Files;
    if (m.Newest && *m.Newest > item.newest) item.newest = *m.Newest;
    if (hasUserData(path)) item.Note = i18n::T("자동 저장 또는 백업 데이터가 포함되어 있습니다.");
  }
  Item* find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second];
  }
  std::vector<Item> finish(const Ctx& ctx) {
    for (Item& item : items_) {
      item.Detail = placesDetail(ctx, item);
      if (item.Note.empty() && item.Size >= (int64_t{1} << 30)) item.Note = i18n::T("1GB 이상인 항목입니다.");
    }
    return std::move(items_);
  }

 private:
  std::map<std::string, size_t> index_;
  std::vector<Item> items_;
};

bool installedOrRunning(const Ctx& ctx, const std::string& name) {
  const bool idLike = name.find('.') != std::string::npos && looksLikeID(name);
  if (ctx.Installed && (idLike ? ctx.Installed->UsesID(name) : ctx.Installed->UsesName(name))) return true;
  return ctx.Running && !ctx.Running->Uses(name).empty();
}

}  // namespace

std::string flatpakName(std::string_view id) {
  static constexpr std::string_view generic[] = {"app", "gui", "beta", "client", "stable", "desktop", "application"};
  const std::vector<std::string_view> parts = split(id, '.');
  for (size_t i = parts.size(); i-- > 0;) {
    std::string_view part = parts[i];
    if (part.empty()) continue;
    const std::string lower = lowerCase(part);
    bool passOver = false;
    for (std::string_view g : generic) passOver = passOver || lower == g;
    if (passOver && i != 0) continue;
    return friendly(titleCase(part));
  }
  return friendly(id);
}

bool linKeepName(std::string_view name) {
  const std::string lower = lowerCase(name), norm = normName(name);
  if (keepNames().contains(lower) || keepNames().contains(norm)) return true;
  if (norm.size() < 4 || name.starts_with(".") || isNPKI(name) || lower.ends_with("rc")) return true;
  for (std::string_view prefix : {"gnome", "kde", "plasma", "xfce", "org.gnome.", "org.kde.", "org.freedesktop."})
    if (lower.starts_with(prefix)) return true;
  return false;
}

std::optional<std::set<std::string>> flatpakIDs(const Ctx& ctx) {
  std::optional<std::set<std::string>> ids;
  for (const std::string& dir : {ctx.Env.sysPath("var/lib/flatpak/app"), joinPath({ctx.Env.Lin.Data, "flatpak/app"})}) {
    auto names = listNames(dir);
    if (!names) continue;
    if (!ids) ids.emplace();
    for (const std::string& n : *names) ids->insert(lowerName(n));
  }
  return ids;
}

void addPath(Item& item, const std::string& path, Mode mode) {
  const Measurement m = measure(path);
  if (m.Bytes <= 0) return;
  item.Paths.push_back(Target{.Path = path, .Size = m.Bytes, .Mode = mode});
  item.Size += m.Bytes;
  item.Files += m.Files;
}

std::vector<Item> scanLinAppCache(Ctx& ctx) {
  std::vector<PathCandidate> found;
  const std::string& cache = ctx.Env.Lin.Cache;
  for (const DirEntry& e : ctx.list(cache)) {
    if (skippedCacheName(lowerName(e.Name)) || e.Name.starts_with(".")) continue;
    std::optional<Mode> mode = modeFor(e);
    if (!mode) continue;
    std::string name = lowerName(e.Name) == "thumbnails" ? i18n::T("미리 보기 이미지(썸네일)") : friendly(e.Name);
    found.push_back({std::move(name), joinPath({cache, e.Name}), *mode, {e.Name}});
  }

  const std::string snap = joinPath({ctx.Env.Home, "snap"});
  for (const DirEntry& e : ctx.list(snap)) {
    if (!e.isDir() || e.Name == "firefox" || e.Name == "chromium") continue;
    const std::string dir = joinPath({snap, e.Name, "common/.cache"});
    if (isFolder(dir)) found.push_back({friendly(e.Name) + " (Snap)", dir, ModeContents, {e.Name}});
  }

  const auto ids = flatpakIDs(ctx);
  const std::string apps = joinPath({ctx.Env.Home, ".var/app"});
  for (const DirEntry& e : ctx.list(apps)) {
    // Data of a flatpak that is not installed is the leftover rule's.
    if (ids && !ids->contains(lowerName(e.Name))) continue;
    const std::string dir = joinPath({apps, e.Name, "cache"});
    if (e.isDir() && isFolder(dir) && e.Name != "org.mozilla.firefox")
      found.push_back({flatpakName(e.Name) + " (Flatpak)", dir, ModeContents, {e.Name}});
  }
  return runningMarked(ctx, std::move(found));
}

std::vector<Item> scanLinBrowsers(Ctx& ctx) {
  const std::string home = ctx.Env.Home;
  return scanBrowserSet(ctx, linuxBrowsers(), [home](const std::string& p) { return patternUnder(home, p); });
}

std::vector<Item> scanLinLogs(Ctx& ctx) {
  std::vector<Item> items;
  if (auto old = ctx.pathItem(i18n::T("지난 세션 오류 기록"), joinPath({ctx.Env.Home, ".xsession-errors.old"}),
                              ModeWhole))
    items.push_back(std::move(*old));

  const std::string xorg = joinPath({ctx.Env.Lin.Data, "xorg"});
  Item logs{.Name = i18n::T("지난 화면 서버(Xorg) 기록"), .Detail = ctx.tilde(xorg), .Checked = true};
  for (const DirEntry& e : ctx.list(xorg))
    if (e.isRegular() && e.Name.ends_with(".old")) addPath(logs, joinPath({xorg, e.Name}), ModeWhole);
  if (logs.Size > 0) items.push_back(std::move(logs));

  const std::string crashDir = ctx.Env.sysPath("var/crash");
  Item crashes{.Name = i18n::T("프로그램 충돌 보고서"), .Detail = crashDir, .Checked = true};
  for (const DirEntry& e : ctx.list(crashDir))
    if (const std::string path = joinPath({crashDir, e.Name}); ownedByUser(path)) addPath(crashes, path, ModeWhole);
  if (crashes.Size > 0) items.push_back(std::move(crashes));
  return items;
}

std::vector<Item> scanLinTemp(Ctx& ctx) {
  std::vector<Item> items = scanTemp(ctx);
  const std::string varTmp = ctx.Env.sysPath("var/tmp");
  if (varTmp != ctx.Env.Temp && isFolder(varTmp))
    if (auto item = tempItem(ctx, varTmp, i18n::Key("오래 보관된 임시 파일"))) items.push_back(std::move(*item));
  return items;
}

std::vector<Item> scanLinDev(Ctx& ctx) {
  std::vector<PathCandidate> found;
  for (const DevCache& row : devCaches())
    if (const std::string dir = row.folder(ctx.Env); isFolder(dir))
      found.push_back({i18n::T(row.name), dir, ModeContents, row.processes});
  return runningMarked(ctx, std::move(found));
}

std::vector<Item> scanLinLeftovers(Ctx& ctx) {
  const TimePoint now = ctx.now();
  // Settings folders first, then the data of flatpaks no longer installed
  // (not measured at all when the installed flatpaks are unknown); all are
  // measured together.
  struct Candidate {
    std::string path;
    std::string name;
    bool flatpak;
  };
  std::vector<Candidate> candidates;
  for (const std::string& base : {ctx.Env.Lin.Config, ctx.Env.Lin.Data})
    for (const DirEntry& e : ctx.list(base))
      if (e.isDir() && !linKeepName(e.Name) && !installedOrRunning(ctx, e.Name))
        candidates.push_back({joinPath({base, e.Name}), e.Name, false});
  if (const auto ids = flatpakIDs(ctx)) {
    const std::string apps = joinPath({ctx.Env.Home, ".var/app"});
    for (const DirEntry& e : ctx.list(apps))
      if (e.isDir() && !ids->contains(lowerName(e.Name)) && !(ctx.Running && !ctx.Running->Uses(e.Name).empty()))
        candidates.push_back({joinPath({apps, e.Name}), e.Name, true});
  }
  const std::vector<Measurement> measured = measureEach(candidates, &Candidate::path);

  Leftovers found;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    const Measurement& m = measured[i];
    ctx.addDenied(static_cast<int>(m.Denied));
    if (m.Bytes <= 0) continue;
    if (!c.flatpak) {
      // Recently touched settings may belong to a program we cannot see.
      if (!m.Newest || now - *m.Newest < std::chrono::hours(24 * 30)) continue;
      found.add(normName(c.name), friendly(c.name), c.path, m);
      continue;
    }
    const std::string key = "flatpak:" + c.name;
    found.add(key, flatpakName(c.name) + " (Flatpak)", c.path, m);
    Item* item = found.find(key);
    if (item->Note.empty() && m.Newest && now - *m.Newest < std::chrono::hours(24 * 7))
      item->Note = i18n::T("최근 7일 이내 사용 기록이 있습니다.");
  }
  return found.finish(ctx);
}

namespace {

// Whether an info file names an entry that is still in the trash folder
// files: the info of a file that stayed (a certificate folder, one that
// could not be deleted) stays with it, or the desktop's Trash could no
// longer put the file back.
std::function<bool(const std::string&)> infoOfAnEntryIn(std::string files) {
  return [files = std::move(files)](const std::string& name) {
    constexpr std::string_view ext = ".trashinfo";
    struct stat st {};
    return name.size() > ext.size() && name.ends_with(ext) &&
           ::lstat(joinPath({files, std::string_view(name).substr(0, name.size() - ext.size())}).c_str(), &st) == 0;
  };
}

}  // namespace

std::vector<Item> scanLinTrash(Ctx& ctx) {
  const std::string& trash = ctx.Env.Lin.Trash;
  const std::string files = joinPath({trash, "files"});
  const std::vector<DirEntry> entries = ctx.list(files);
  if (entries.empty()) return {};
  Item item{.Name = i18n::T("휴지통 ({0}개)", entries.size()), .Detail = ctx.tilde(trash), .Checked = true};
  addPath(item, files, ModeContents);
  // The info files go with the trashed files, but only the files count.
  for (std::string_view sub : {"info", "expunged"}) {
    const std::string dir = joinPath({trash, sub});
    if (!isFolder(dir)) continue;
    Target t{.Path = dir, .Size = measure(dir).Bytes, .Mode = ModeContents};
    if (sub == "info") t.keep = infoOfAnEntryIn(files);
    item.Paths.push_back(std::move(t));
  }
  // The cache of trashed folders' sizes goes with them: lines left for
  // folders deleted would make other programs count what is gone.
  if (const std::string sizes = joinPath({trash, "directorysizes"}); ::access(sizes.c_str(), F_OK) == 0)
    item.Paths.push_back(Target{.Path = sizes, .Size = measure(sizes).Bytes});
  if (item.Size <= 0) return {};
  return {std::move(item)};
}

std::vector<Rule> LinuxRules() {
  return {
      {.ID = "app-cache",
       .Name = i18n::Key("앱 캐시"),
       .Desc = i18n::Key("앱이 임시로 저장한 파일입니다(~/.cache). 삭제해도 필요 시 다시 생성됩니다."),
       .Icon = "box",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanLinAppCache)},
      {.ID = "browser",
       .Name = i18n::Key("브라우저 캐시"),
       .Desc = i18n::Key("Chrome, Firefox 등의 웹 페이지 임시 파일입니다. 로그인 정보와 즐겨찾기는 유지됩니다."),
       .Icon = "globe",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanLinBrowsers)},
      {.ID = "logs",
       .Name = i18n::Key("로그 및 오류 보고서"),
       .Desc = i18n::Key("지난 세션의 오류 기록과 프로그램 충돌 보고서입니다."),
       .Icon = "doc",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanLinLogs)},
      {.ID = "temp",
       .Name = i18n::Key("임시 파일"),
       .Desc = i18n::Key("3일 이상 사용되지 않은 임시 파일입니다."),
       .Icon = "clock",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanLinTemp)},
      {.ID = "dev",
       .Name = i18n::Key("개발 도구 캐시"),
       .Desc = i18n::Key("npm, pip, Go, Cargo 등의 다운로드 파일입니다. 필요 시 다시 생성됩니다."),
       .Icon = "wrench",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanLinDev)},
      {.ID = "leftovers",
       .Name = i18n::Key("삭제된 프로그램의 잔여 파일"),
       .Desc = i18n::Key("삭제된 프로그램의 설정과 데이터입니다. 휴지통으로 이동되며 복원할 수 있습니다."),
       .Icon = "ghost",
       .Action = Action::Trash,
       .DefaultOn = true,
       .Scan = scanner(scanLinLeftovers)},
      {.ID = "broken",
       .Name = i18n::Key("손상된 항목"),
       .Desc = i18n::Key("실행할 파일이 없는 자동 실행 항목, 앱 메뉴·바탕 화면 바로 가기, 끊어진 링크입니다. 휴지통으로 "
                         "이동됩니다."),
       .Icon = "unlink",
       .Action = Action::Trash,
       .DefaultOn = true,
       .Scan = scanner(scanLinBroken)},
      {.ID = "trash",
       .Name = i18n::Key("휴지통 비우기"),
       .Desc = i18n::Key("휴지통의 파일을 영구 삭제합니다. 복원할 수 없으므로 기본 선택되지 않습니다."),
       .Icon = "trash",
       .Action = Action::Delete,
       .First = true,
       .Scan = scanner(scanLinTrash)},
  };
}

}  // namespace sorvo::clean
