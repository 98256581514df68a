#pragma once
// The built-in-apps tool on macOS: the large Apple apps that come with a
// Mac (the office trio, the video editor, the music studio) with the
// machine-wide content some of them bring, and their move to the Trash
// through the Finder, which asks for the password the system folders need.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/clean/platform.h"
#include "internal/clean/tools/apps.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// One row of the table. extras lie under the system root; while an app of
// keepIf is installed they stay, because that app uses them too.
struct builtinApp {
  std::string id, name;
  std::vector<std::string> extras{}, keepIf{};
};

const std::vector<builtinApp>& builtinApps();

// The table by lower-cased bundle identifier.
using builtinTable = std::map<std::string, const builtinApp*, std::less<>>;
builtinTable builtinLookup();

// A use this long ago (in seconds) or longer makes an app unused.
inline constexpr int64_t kUnusedAfter = 7'776'000;

// No error while the reported app may still go: a bundle directly inside
// one of the application folders, whose Info.plist still names the
// identifier the scan saw.
errors::Error checkApp(const Engine& eng, const BuiltinApp& app, const builtinTable& table);

AppReport macScanApps(Engine& eng);
AppResult macRemoveApps(Engine& eng, const AppReport& report, const std::vector<std::string>& ids);

// The tool for the platform.
std::shared_ptr<AppsTool> macAppsTool();

}  // namespace sorvo::clean
