#pragma once
// The app uninstaller on macOS: the bundles the user installed in the
// application folders (never Apple's, never this program), each with what
// it left in ~/Library, and their removal: the bundle through the Finder,
// then, once it is gone, each leftover through the guard to the Trash.
//
// Leftovers are matched to an app so that nothing of another installed app
// is ever taken: by identifier (a longer identifier only when no other app
// owns it), and by name only where names are unique and specific enough.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/index.h"
#include "internal/clean/platform.h"
#include "internal/clean/tools/uninstall.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// The folders searched for apps: Env.Apps, then ~/Applications on a real
// system.
std::vector<std::string> uninstallAppDirs(const Env& env);

// The application bundles in dirs, in order: their ".app" folders, and those
// one level down in plain folders (no "." in the name, not "Utilities").
// Hidden entries and links are passed over.
std::vector<std::string> macApps(const std::vector<std::string>& dirs);

struct macApp {
  std::string id;    // as Info.plist spells it
  std::string name;  // display name, else the bundle's name
};
// The bundle read, or none when it is unreadable, has no proper identifier,
// or is Apple's or this program's.
std::optional<macApp> readMacApp(const std::string& bundle);

// The lower-cased identifiers of the bundles nested in bundle (helpers,
// extensions, frameworks...), down to six folders below Contents, links
// never followed.
std::set<std::string> appBundleIDs(const std::string& bundle);

// Whether a lower-cased identifier longer than an app's own belongs to
// another installed app.
using OtherApp = std::function<bool(std::string_view key)>;
// The test for the app of identifier id (lower-cased) with its own nested
// identifiers: the longest prefix of key that is the app's own or an
// installed app's decides.
OtherApp otherApp(const Installed& installed, std::string id, std::set<std::string> own);

// What macAppLeftovers needs to know about one app.
struct leftoverQuery {
  std::string id;       // as the bundle spells it
  std::string name;     // display name
  bool unique = false;  // no other listed app's name normalises alike
  bool fullDisk = false;
  OtherApp other{};
};
// The app's leftovers in the uninstaller's Library folders, in folder order.
std::vector<Target> macAppLeftovers(const Env& env, const leftoverQuery& q);

// No error while the app of the report may still go: its bundle in one of
// the application folders (or one plain folder below), still an app with
// the same identifier.
errors::Error checkUninstallApp(const Env& env, const UApp& app);
// Whether path is one of the app's leftovers and lies directly inside one
// of the uninstaller's Library folders (not deeper, where a listed path
// could only have come from elsewhere).
bool leftoverOf(const Env& env, const UApp& app, const std::string& path);

std::vector<UApp> macScanUninstall(Engine& eng);
void macRemoveUninstall(Engine& eng, const std::vector<const UApp*>& chosen, UninstallResult& result);

// The tool for the platform.
std::shared_ptr<UninstallTool> macUninstallTool();

}  // namespace sorvo::clean
