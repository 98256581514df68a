#include "internal/clean/mac/mac_inventory.h"

#include <sys/stat.h>

#include <set>

#include "internal/clean/fs/list_dir.h"
#include "internal/clean/mac/mac_system.h"
#include "internal/clean/mac/mac_tool_output.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/text.h"
#include "internal/clean/mac/tool_text.h"
#include "internal/plist/plist.h"

namespace sorvo::clean {

namespace {

using namespace std::chrono_literals;

// The extension of a file name: from its last dot, "" when it has none.
std::string_view extension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// The base name of path without its extension.
std::string stem(std::string_view path) {
  const std::string base = baseName(path);
  return base.substr(0, base.size() - extension(base).size());
}

bool counts(std::string_view s) { return !s.empty() && s != "(null)"; }

// The text member key of an Info.plist, "" when missing or not a text.
std::string text(const plist::Dictionary& info, std::string_view key) {
  const std::string* s = plist::Get<std::string>(info, key);
  return s ? *s : std::string();
}

// Trims the characters of `set` from both ends of s.
std::string_view trimSet(std::string_view s, std::string_view set) {
  const auto b = s.find_first_not_of(set);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(set) - b + 1);
}

// Plain folders with this many entries or more are not searched: they hold
// documents or data, not a maker's few applications.
constexpr std::size_t kPlainFolderLimit = 200;

constexpr std::string_view kBundleParts[] = {
    "Contents/Library/LoginItems", "Contents/Library/LaunchServices", "Contents/Library/SystemExtensions",
    "Contents/Helpers",            "Contents/PlugIns",                "Contents/XPCServices",
    "Contents/MacOS",              "Contents/Frameworks",             "Contents/Applications"};

bool isInnerBundle(std::string_view name) {
  const std::string_view ext = extension(name);
  for (std::string_view kind : {".app", ".xpc", ".appex", ".bundle", ".plugin", ".systemextension"})
    if (ext == kind) return true;
  return false;
}

}  // namespace

AppSink::AppSink(std::string home) : home_(std::move(home)) {}

void AppSink::add(std::string_view id, std::string_view name) {
  const bool withID = counts(id), withName = counts(name);
  if (!withID && !withName) return;
  std::lock_guard lock(mu);
  if (withID) found_.ids.emplace_back(id);
  if (withName) found_.names.emplace_back(name);
}

void AppSink::addData(std::string_view id, std::string_view name) {
  std::lock_guard lock(mu);
  found_.data.emplace_back(id, name);
}

AppSink::Found AppSink::found() const {
  std::lock_guard lock(mu);
  return found_;
}

clean::Installed AppSink::index() const {
  const Found f = found();
  clean::Installed index = NewInstalled({"kr.sorvo.app"}, {"Sorvo"});
  for (const std::string& id : f.ids) index.AddID(id);
  for (const std::string& name : f.names) index.AddName(name);
  // Tools print a missing name as (null), sometimes in quotes; what is left
  // of it after trimming those characters is no name.
  for (const auto& [id, name] : f.data)
    if (id != "(null)") index.AddDataBundle(id, trimSet(name, "\"(null)"));
  return index;
}

void collectSpotlight(std::string_view mdfind, AppSink& sink) {
  Lines lines(mdfind, kToolLine);
  while (auto line = lines.next()) {
    auto app = parseSpotlightLine(*line);
    if (!app) continue;
    if (dataBundle(app->path, sink.home())) {
      sink.addData(app->id, app->name);
      continue;
    }
    sink.add(app->id, app->name);
    if (!app->path.empty()) sink.add({}, stem(app->path));
  }
}

std::vector<std::string> appFolders(const std::string& home) {
  auto h = [&](std::string_view rel) { return joinPath({home, rel}); };
  return {"/Applications",
          "/Applications/Utilities",
          h("Applications"),
          "/System/Applications",
          "/System/Applications/Utilities",
          "/System/Library/CoreServices",
          "/Library/PreferencePanes",
          h("Library/PreferencePanes"),
          "/Library/Input Methods",
          h("Library/Input Methods"),
          "/Library/Screen Savers",
          h("Library/Screen Savers"),
          "/Library/Internet Plug-Ins",
          h("Library/Internet Plug-Ins"),
          "/Library/QuickLook",
          h("Library/QuickLook"),
          "/Library/Spotlight",
          "/Library/Extensions",
          "/Library/Keyboard Layouts",
          h("Library/Keyboard Layouts"),
          "/Library/Audio/Plug-Ins/Components",
          "/Library/Audio/Plug-Ins/HAL",
          "/Library/Audio/Plug-Ins/VST",
          "/Library/Audio/Plug-Ins/VST3",
          h("Library/Audio/Plug-Ins/Components"),
          "/Library/Frameworks",
          "/Library/Services",
          h("Library/Services"),
          "/Library/Application Support",
          "/opt/homebrew/Caskroom",
          "/usr/local/Caskroom"};
}

void collectFolders(const std::string& home, AppSink& sink) {
  for (const std::string& dir : appFolders(home)) collectFolder(dir, sink);
  // Launch jobs and privileged helpers are named after their owners.
  for (const std::string& dir : {std::string("/Library/LaunchAgents"), std::string("/Library/LaunchDaemons"),
                                 std::string("/Library/PrivilegedHelperTools"), joinPath({home, "Library/LaunchAgents"})}) {
    auto names = listNames(dir);
    if (!names) continue;
    for (std::string_view name : *names) {
      if (name.ends_with(".plist")) name.remove_suffix(6);
      sink.add(name, {});
    }
  }
}

void collectFolder(const std::string& dir, AppSink& sink) {
  auto names = listNames(dir);
  if (!names) return;
  if (dir.ends_with("Application Support") || dir.ends_with("Caskroom")) {
    for (const std::string& name : *names) sink.add(looksLikeID(name) ? name : std::string_view{}, name);
    return;
  }
  for (const std::string& name : *names) {
    const std::string path = joinPath({dir, name});
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) continue;
    if (const std::string_view ext = extension(name); !ext.empty()) {
      readBundle(path, ext == ".app", sink);
      continue;
    }
    auto inner = listNames(path);
    if (!inner || inner->size() >= kPlainFolderLimit) continue;
    for (const std::string& entry : *inner)
      if (entry.ends_with(".app")) readBundle(joinPath({path, entry}), true, sink);
  }
}

void readBundle(const std::string& path, bool deep, AppSink& sink) {
  auto info = plist::Dict(joinPath({path, "Contents/Info.plist"}));
  if (!info) info = plist::Dict(joinPath({path, "Info.plist"}));
  if (!info) return;
  sink.add(text(*info, "CFBundleIdentifier"), text(*info, "CFBundleName"));
  sink.add({}, text(*info, "CFBundleDisplayName"));
  sink.add({}, stem(path));
  if (!deep) return;
  for (std::string_view part : kBundleParts) {
    const std::string dir = joinPath({path, part});
    auto names = listNames(dir);
    if (!names) continue;
    for (const std::string& name : *names)
      if (isInnerBundle(name)) readBundle(joinPath({dir, name}), false, sink);
  }
}

clean::Running runningFrom(std::string_view lsappinfo, std::string_view ps) {
  std::vector<std::string> ids = parseRunningIDs(lsappinfo);
  std::vector<std::string> names;
  std::set<std::string> bundles;
  Lines lines(ps, kToolLine);
  while (auto line = lines.next()) {
    const std::string_view exe = trimSpace(*line);
    if (exe.empty()) continue;
    names.push_back(baseName(exe));
    const std::string app = runningApp(exe);
    if (app.empty() || !bundles.insert(app).second) continue;
    if (auto info = plist::Dict(joinPath({app, "Contents/Info.plist"}))) {
      if (std::string id = text(*info, "CFBundleIdentifier"); !id.empty()) ids.push_back(std::move(id));
    }
  }
  return NewRunning(ids, names);
}

clean::Installed macSystem::Installed() {
  AppSink sink(env.Home);
  together({
      [&] {
        collectSpotlight(output(10s, "/usr/bin/mdfind",
                                {"-attr", "kMDItemCFBundleIdentifier", "-attr", "kMDItemDisplayName",
                                 "kMDItemCFBundleIdentifier == '*'"}),
                         sink);
      },
      [&] { collectFolders(env.Home, sink); },
  });
  return sink.index();
}

clean::Running macSystem::Running() {
  const std::string apps = output(5s, "/usr/bin/lsappinfo", {"list"});
  const std::string processes = output(5s, "/bin/ps", {"-axo", "comm="});
  return runningFrom(apps, processes);
}

}  // namespace sorvo::clean
