#include "internal/clean/mac/mac_uninstall.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>

#include "internal/clean/engine.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/mac/mac_ops.h"
#include "internal/clean/mac/mac_words.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"
#include "internal/plist/plist.h"

namespace sorvo::clean {

namespace {

// The Library folders searched for an app's leftovers, in order, and
// whether a folder named like the app counts there too. Elsewhere only
// identifiers are specific enough: a preferences file or a container named
// "Notes" may well be another app's.
struct leftoverPlace {
  std::string_view folder;
  bool byName;
};
constexpr std::array<leftoverPlace, 13> kLeftoverPlaces{{
    {"Application Support", true},
    {"Caches", true},
    {"Logs", true},
    {"Preferences", false},
    {"Preferences/ByHost", false},
    {"Containers", false},
    {"Group Containers", false},
    {"Saved Application State", false},
    {"HTTPStorages", false},
    {"WebKit", false},
    {"Cookies", false},
    {"LaunchAgents", false},
    {"Application Scripts", false},
}};

constexpr std::array<std::string_view, 7> kNestedBundleExts{
    ".app", ".xpc", ".appex", ".bundle", ".plugin", ".framework", ".systemextension",
};

// Nested bundles deeper than this below Contents are not looked for.
constexpr int kNestedDepth = 6;

bool lexists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool hasNestedBundleExt(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = lowerCase(name.substr(dot));
  return std::find(kNestedBundleExts.begin(), kNestedBundleExts.end(), ext) != kNestedBundleExts.end();
}

// The identifier of a nested bundle, lower-cased, from the first of its
// property lists that can be read; "" when none names one.
std::string nestedID(const std::string& dir) {
  for (std::string_view rel : {"Contents/Info.plist", "Resources/Info.plist", "Info.plist"}) {
    auto info = plist::Dict(joinPath({dir, rel}));
    if (!info) continue;
    const std::string* id = plist::Get<std::string>(*info, "CFBundleIdentifier");
    return id ? lowerCase(*id) : std::string();
  }
  return {};
}

void collectNested(const std::string& dir, int level, std::set<std::string>& ids) {
  auto entries = listEntries(dir);
  if (!entries) return;
  for (const DirEntry& e : *entries) {
    if (!e.isDir()) continue;  // links are never entered
    const std::string path = joinPath({dir, e.Name});
    if (hasNestedBundleExt(e.Name))
      if (std::string id = nestedID(path); !id.empty()) ids.insert(std::move(id));
    if (level < kNestedDepth) collectNested(path, level + 1, ids);
  }
}

// Whether the app's name may stand for its data: specific and its own.
bool nameMatches(const std::string& nm, bool unique) {
  return unique && nm.size() >= 4 && !isGeneric(nm) && !isSystemSupportWord(nm);
}

bool inContainers(const std::string& path) {
  return path.find("/Containers/") != std::string::npos || path.find("/Group Containers/") != std::string::npos;
}

// The scan's view of one bundle.
struct scannedBundle {
  std::string path;
  macApp app;
};

class MacUninstallTool final : public UninstallTool {
 public:
  std::vector<UApp> Scan(Engine& eng) override { return macScanUninstall(eng); }
  void Remove(Engine& eng, const std::vector<const UApp*>& chosen, UninstallResult& result) override {
    macRemoveUninstall(eng, chosen, result);
  }
  std::string Icon(Engine& eng, const UApp& app) override {
    MacOps* mac = macOps(eng.Sys.get());
    return mac && !app.Path.empty() ? mac->AppIcon(app.Path) : std::string();
  }
};

}  // namespace

std::vector<std::string> uninstallAppDirs(const Env& env) {
  std::vector<std::string> dirs = env.Apps;
  if (env.SysRoot.empty() || env.SysRoot == "/") dirs.push_back(joinPath({env.Home, "Applications"}));
  return dirs;
}

std::vector<std::string> macApps(const std::vector<std::string>& dirs) {
  std::vector<std::string> apps;
  auto isApp = [](const DirEntry& e) { return e.isDir() && e.Name.ends_with(".app"); };
  for (const std::string& dir : dirs) {
    auto entries = listEntries(dir);
    if (!entries) continue;
    for (const DirEntry& e : *entries) {
      if (e.Name.starts_with(".") || !e.isDir()) continue;
      const std::string path = joinPath({dir, e.Name});
      if (isApp(e)) {
        apps.push_back(path);
        continue;
      }
      if (e.Name.find('.') != std::string::npos || e.Name == "Utilities") continue;
      auto inner = listEntries(path);
      if (!inner) continue;
      for (const DirEntry& i : *inner)
        if (!i.Name.starts_with(".") && isApp(i)) apps.push_back(joinPath({path, i.Name}));
    }
  }
  return apps;
}

std::optional<macApp> readMacApp(const std::string& bundle) {
  auto info = plist::Dict(joinPath({bundle, "Contents/Info.plist"}));
  if (!info) return std::nullopt;
  const std::string* id = plist::Get<std::string>(*info, "CFBundleIdentifier");
  macApp app{.id = id ? *id : std::string(), .name = {}};
  const std::string lower = lowerCase(app.id);
  if (!looksLikeID(app.id) || isAppleName(lower) || lower == "kr.sorvo.app") return std::nullopt;
  const std::string* display = plist::Get<std::string>(*info, "CFBundleDisplayName");
  if (display && !display->empty()) {
    app.name = *display;
  } else {
    app.name = baseName(bundle);
    if (app.name.ends_with(".app")) app.name.resize(app.name.size() - 4);
  }
  return app;
}

std::set<std::string> appBundleIDs(const std::string& bundle) {
  std::set<std::string> ids;
  collectNested(joinPath({bundle, "Contents"}), 1, ids);
  return ids;
}

OtherApp otherApp(const Installed& installed, std::string id, std::set<std::string> own) {
  return [&installed, id = std::move(id), own = std::move(own)](std::string_view key) {
    const size_t idParts = split(id, '.').size();
    std::vector<std::string_view> parts = split(key, '.');
    for (size_t n = parts.size(); n > idParts; --n) {
      const std::vector<std::string_view> head(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n));
      const std::string prefix = join(head, ".");
      if (own.contains(prefix)) return false;
      if (installed.HasID(prefix)) return true;
    }
    return false;
  };
}

std::vector<Target> macAppLeftovers(const Env& env, const leftoverQuery& q) {
  const std::string id = lowerCase(q.id);
  const std::string nm = normName(q.name);
  const bool byName = nameMatches(nm, q.unique);
  std::vector<Target> found;
  for (const leftoverPlace& place : kLeftoverPlaces) {
    const std::string dir = joinPath({env.Home, "Library", place.folder});
    auto entries = listEntries(dir);
    if (!entries) continue;
    const bool container = place.folder == "Containers" || place.folder == "Group Containers";
    for (const DirEntry& e : *entries) {
      if (e.Name.starts_with(".") || e.isLink() || isAppleName(lowerCase(e.Name))) continue;
      if (place.folder == "Preferences" && e.isDir()) continue;
      const std::string key = lowerCase(cleanID(e.Name));
      const bool byID = key == id || (key.starts_with(id + ".") && !(q.other && q.other(key)));
      if (!byID && !(place.byName && byName && e.isDir() && normName(e.Name) == nm)) continue;
      const std::string path = joinPath({dir, e.Name});
      const int64_t size = container && !q.fullDisk ? 0 : measure(path).Bytes;
      found.push_back(Target{.Path = path, .Size = size});
    }
  }
  return found;
}

errors::Error checkUninstallApp(const Env& env, const UApp& app) {
  const std::string parent = dirName(app.Path);
  const std::string grandparent = dirName(parent);
  const std::vector<std::string> dirs = uninstallAppDirs(env);
  const bool inAppDir = std::any_of(dirs.begin(), dirs.end(), [&](const std::string& d) {
    const std::string dir = cleanPath(d);
    return dir == parent || dir == grandparent;
  });
  if (!inAppDir || !app.Path.ends_with(".app")) return errNotAllowed;
  struct stat st {};
  if (::lstat(app.Path.c_str(), &st) != 0) return errors::FromErrno(app.Path);
  if (!S_ISDIR(st.st_mode)) return errChanged;
  // The scan never looked through a link, so a plain folder on the way that
  // became one is not where the app was.
  const bool nested = std::none_of(dirs.begin(), dirs.end(), [&](const std::string& d) { return cleanPath(d) == parent; });
  struct stat up {};
  if (nested && (::lstat(parent.c_str(), &up) != 0 || !S_ISDIR(up.st_mode))) return errChanged;
  auto now = readMacApp(app.Path);
  if (!now || lowerCase(now->id) != lowerCase(app.BundleID)) return errChanged;
  return {};
}

bool leftoverOf(const Env& env, const UApp& app, const std::string& path) {
  const bool listed =
      std::any_of(app.Leftovers.begin(), app.Leftovers.end(), [&](const Target& t) { return t.Path == path; });
  if (!listed) return false;
  const std::string parent = dirName(path);
  return std::any_of(kLeftoverPlaces.begin(), kLeftoverPlaces.end(), [&](const leftoverPlace& place) {
    return parent == joinPath({env.Home, "Library", place.folder});
  });
}

std::vector<UApp> macScanUninstall(Engine& eng) {
  const Running running = eng.Sys->Running();
  const bool fullDisk = eng.Sys->FullDiskAccess();
  Installed installed = eng.Sys->Installed();
  installed.AddRunning(&running);
  MacOps* mac = macOps(eng.Sys.get());

  std::vector<scannedBundle> bundles;
  std::map<std::string, int> names;  // normalised name -> bundles that have it
  for (std::string& path : macApps(uninstallAppDirs(eng.Env))) {
    auto app = readMacApp(path);
    if (!app) continue;
    ++names[normName(app->name)];
    bundles.push_back(scannedBundle{.path = std::move(path), .app = std::move(*app)});
  }

  std::vector<UApp> apps;
  std::set<std::string> seen;
  for (const scannedBundle& b : bundles) {
    const std::string id = lowerCase(b.app.id);
    if (!seen.insert(id).second) continue;  // the first bundle of an identifier wins
    UApp app{.Name = b.app.name, .BundleID = b.app.id, .Path = b.path, .AppSize = measure(b.path).Bytes};
    if (mac)
      if (const TimePoint used = mac->LastUsed(b.path); used != TimePoint{})
        app.LastUsed = std::chrono::duration_cast<std::chrono::seconds>(used.time_since_epoch()).count();
    app.Leftovers = macAppLeftovers(eng.Env, leftoverQuery{.id = b.app.id,
                                                           .name = b.app.name,
                                                           .unique = names[normName(b.app.name)] == 1,
                                                           .fullDisk = fullDisk,
                                                           .other = otherApp(installed, id, appBundleIDs(b.path))});
    for (const Target& t : app.Leftovers) app.LeftSize += t.Size;
    app.Size = app.AppSize + app.LeftSize;
    if (std::any_of(app.Leftovers.begin(), app.Leftovers.end(), [](const Target& t) { return inContainers(t.Path); }))
      app.Note = i18n::T("앱 컨테이너가 포함되어 있습니다. 앱에 저장한 자료(문서, 가상 머신 등)도 함께 삭제됩니다.");
    if (!running.Uses(id).empty()) {
      app.Running = true;
      app.Note = i18n::T(kUninstallRunningNote);
    }
    apps.push_back(std::move(app));
  }
  return apps;
}

void macRemoveUninstall(Engine& eng, const std::vector<const UApp*>& chosen, UninstallResult& result) {
  const Running running = eng.Sys->Running();
  MacOps* mac = macOps(eng.Sys.get());
  for (const UApp* app : chosen) {
    if (!running.Uses(lowerCase(app->BundleID)).empty()) {
      result.Failed.push_back(Skip{.Name = app->Name, .Path = app->Path, .Reason = i18n::T("실행 중")});
      continue;
    }
    if (errors::Error err = checkUninstallApp(eng.Env, *app)) {
      result.Failed.push_back(Skip{.Name = app->Name, .Path = app->Path, .Reason = reason(err)});
      continue;
    }
    const errors::Error moved = mac ? mac->FinderTrash({app->Path}) : errTrash;
    if (lexists(app->Path)) {
      result.Failed.push_back(Skip{.Name = app->Name, .Path = app->Path, .Reason = finderReason(moved, result)});
      if (!result.Reason.empty()) return;  // the user must act before anything else is tried
      continue;
    }
    // Only now, with the app gone, does its data go too.
    result.Bytes += app->AppSize;
    trashLeftovers(eng, *app, app->Leftovers, [&](const std::string& path) { return leftoverOf(eng.Env, *app, path); },
                   result);
  }
}

std::shared_ptr<UninstallTool> macUninstallTool() { return std::make_shared<MacUninstallTool>(); }

}  // namespace sorvo::clean
