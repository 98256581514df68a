#include "internal/clean/mac/mac_apps.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <unordered_set>

#include "internal/clean/engine.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/mac/mac_ops.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"
#include "internal/plist/plist.h"

namespace sorvo::clean {

namespace {

// Two removals never interleave, whichever engine they run on.
std::mutex appsMu;

// The bundle identifier the bundle's Info.plist names; "" when it cannot be
// read or names none.
std::string bundleID(const std::string& bundle) {
  auto info = plist::Dict(joinPath({bundle, "Contents/Info.plist"}));
  if (!info) return {};
  const std::string* id = plist::Get<std::string>(*info, "CFBundleIdentifier");
  return id ? *id : std::string();
}

bool isRealFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isThere(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The row's extra folders, each under the system root.
std::vector<std::string> extraPaths(const Engine& eng, const builtinApp& row) {
  std::vector<std::string> out;
  for (const std::string& rel : row.extras) out.push_back(eng.sysPath(rel));
  return out;
}

// The extras that go with the app: none while an app that shares them is
// installed; a link or a file standing in a folder's place is no extra.
std::vector<Target> findExtras(const Engine& eng, const builtinApp& row, const Installed& installed) {
  for (const std::string& other : row.keepIf)
    if (installed.HasID(other)) return {};
  std::vector<Target> extras;
  for (const std::string& path : extraPaths(eng, row))
    if (isRealFolder(path)) extras.push_back(Target{.Path = path, .Size = measure(path).Bytes});
  return extras;
}

BuiltinApp makeApp(Engine& eng, const builtinApp& row, std::string id, std::string path, const Installed& installed,
                   const Running& running) {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  BuiltinApp app{.Name = row.name, .BundleID = std::move(id), .Path = std::move(path)};
  app.Size = measure(app.Path).Bytes;
  if (MacOps* mac = macOps(eng.Sys.get())) {
    const TimePoint used = mac->LastUsed(app.Path);
    if (used != TimePoint{}) app.LastUsed = duration_cast<seconds>(used.time_since_epoch()).count();
  }
  const int64_t now = duration_cast<seconds>(eng.Env.Now().time_since_epoch()).count();
  app.Unused = app.LastUsed == 0 || now - app.LastUsed >= kUnusedAfter;
  app.Extras = findExtras(eng, row, installed);
  for (const Target& t : app.Extras) app.Size += t.Size;
  if (!running.Uses(app.BundleID).empty()) {
    app.Running = true;
    app.Note = i18n::T("실행 중인 앱입니다. 앱을 종료한 후 삭제하세요.");
  }
  app.Checked = app.Unused && !app.Running;
  return app;
}

// The names of the apps the system itself keeps in its sealed folders.
std::vector<std::string> protectedApps(const Engine& eng) {
  std::set<std::string> names;
  for (std::string_view dir : {"System/Applications", "System/Applications/Utilities"}) {
    auto entries = listNames(eng.sysPath(dir));
    if (!entries) continue;
    for (const std::string& name : *entries)
      if (name.size() > 4 && name.ends_with(".app")) names.insert(name.substr(0, name.size() - 4));
  }
  return {names.begin(), names.end()};
}

// The engine's guard over the places this tool removes from: the
// application folders and the folders that hold the table's extras. The
// junk clean's roots stay as narrow as they are.
Guard appsGuard(const Engine& eng) {
  std::vector<Guard::root> roots;
  for (const std::string& dir : eng.Env.Apps) roots.push_back({.path = dir});
  for (const builtinApp& row : builtinApps())
    for (const std::string& path : extraPaths(eng, row)) roots.push_back({.path = dirName(path)});
  return eng.Guard.withRoots(std::move(roots));
}

// An app handed to Finder, with the extras that went along.
struct movedApp {
  const BuiltinApp* app;
  std::vector<const Target*> extras{};
};

const BuiltinApp* findApp(const AppReport& report, const std::string& id) {
  for (const BuiltinApp& app : report.Apps)
    if (app.ID == id) return &app;
  return nullptr;
}

class macApps final : public AppsTool {
 public:
  AppReport Scan(Engine& eng) override { return macScanApps(eng); }
  std::string Icon(Engine& eng, const AppReport& report, const std::string& id) override {
    const BuiltinApp* app = findApp(report, id);
    MacOps* mac = macOps(eng.Sys.get());
    return app && mac ? mac->AppIcon(app->Path) : std::string();
  }
  AppResult Remove(Engine& eng, const AppReport& report, const std::vector<std::string>& ids) override {
    return macRemoveApps(eng, report, ids);
  }
};

}  // namespace

const std::vector<builtinApp>& builtinApps() {
  static const std::vector<builtinApp> table{
      {.id = "com.apple.iWork.Pages", .name = "Pages"},
      {.id = "com.apple.iWork.Numbers", .name = "Numbers"},
      {.id = "com.apple.iWork.Keynote", .name = "Keynote"},
      {.id = "com.apple.iMovieApp", .name = "iMovie"},
      {.id = "com.apple.garageband10",
       .name = "GarageBand",
       .extras = {"Library/Application Support/GarageBand", "Library/Audio/Apple Loops/Apple"},
       .keepIf = {"com.apple.logic10", "com.apple.mainstage3"}},
  };
  return table;
}

builtinTable builtinLookup() {
  builtinTable table;
  for (const builtinApp& row : builtinApps()) table.emplace(lowerCase(row.id), &row);
  return table;
}

errors::Error checkApp(const Engine& eng, const BuiltinApp& app, const builtinTable& table) {
  const std::string parent = dirName(app.Path);
  const bool inFolder = std::any_of(eng.Env.Apps.begin(), eng.Env.Apps.end(),
                                    [&](const std::string& dir) { return cleanPath(dir) == parent; });
  if (!inFolder || !app.Path.ends_with(".app")) return errNotAllowed;
  struct stat st {};
  if (::lstat(app.Path.c_str(), &st) != 0) return errors::FromErrno(app.Path);
  if (!S_ISDIR(st.st_mode)) return errChanged;
  const std::string id = lowerCase(bundleID(app.Path));
  if (!table.contains(id) || id != lowerCase(app.BundleID)) return errChanged;
  return {};
}

AppReport macScanApps(Engine& eng) {
  const builtinTable table = builtinLookup();
  const Running running = eng.Sys->Running();
  const Installed installed = eng.Sys->Installed();
  AppReport report;
  for (const std::string& dir : eng.Env.Apps) {
    auto entries = listNames(dir);
    if (!entries) continue;
    for (const std::string& name : *entries) {
      const size_t dot = name.rfind('.');
      if (dot == std::string::npos || name.substr(dot) != ".app") continue;
      const std::string path = joinPath({dir, name});
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
      std::string id = bundleID(path);
      auto row = table.find(lowerCase(id));
      if (row == table.end()) continue;
      report.Apps.push_back(makeApp(eng, *row->second, std::move(id), path, installed, running));
    }
  }
  std::stable_sort(report.Apps.begin(), report.Apps.end(),
                   [](const BuiltinApp& a, const BuiltinApp& b) { return a.Size > b.Size; });
  numberApps(report);
  report.Protected = protectedApps(eng);
  report.ID = eng.newReportID();
  return report;
}

AppResult macRemoveApps(Engine& eng, const AppReport& report, const std::vector<std::string>& ids) {
  std::lock_guard lock(appsMu);
  const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  const builtinTable table = builtinLookup();
  const Guard guard = appsGuard(eng);
  AppResult result;
  std::vector<std::string> paths;
  std::vector<movedApp> moved;
  for (const BuiltinApp& app : report.Apps) {
    if (!wanted.contains(app.ID)) continue;
    errors::Error err = checkApp(eng, app, table);
    if (!err) err = guard.Check(app.Path);
    if (err) {
      result.Failed.push_back(Skip{.Name = app.Name, .Path = app.Path, .Reason = reason(err)});
      continue;
    }
    paths.push_back(app.Path);
    movedApp& m = moved.emplace_back(movedApp{.app = &app});
    // Only the table's own folders go along, and only while each is still a
    // folder of its own: a link put in its place would take its target.
    const std::vector<std::string> allowed = extraPaths(eng, *table.at(lowerCase(app.BundleID)));
    for (const Target& extra : app.Extras)
      if (std::find(allowed.begin(), allowed.end(), extra.Path) != allowed.end() && isRealFolder(extra.Path) &&
          !guard.Check(extra.Path)) {
        paths.push_back(extra.Path);
        m.extras.push_back(&extra);
      }
  }
  std::string failure = i18n::T("삭제 실패");
  if (!paths.empty())
    if (MacOps* mac = macOps(eng.Sys.get())) failure = finderReason(mac->FinderTrash(paths), result);
  for (const movedApp& m : moved) {
    const BuiltinApp* app = m.app;
    if (isThere(app->Path)) {
      result.Failed.push_back(Skip{.Name = app->Name, .Path = app->Path, .Reason = failure});
      continue;
    }
    result.Removed.push_back(app->Name);
    // The bundle, and of its extras those that went: one left out or left
    // behind frees nothing.
    int64_t bytes = app->Size;
    for (const Target& extra : app->Extras) bytes -= extra.Size;
    for (const Target* extra : m.extras)
      if (!isThere(extra->Path)) bytes += extra->Size;
    result.Bytes += bytes;
  }
  return result;
}

std::shared_ptr<AppsTool> macAppsTool() { return std::make_shared<macApps>(); }

}  // namespace sorvo::clean
