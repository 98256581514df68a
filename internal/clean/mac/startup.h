#pragma once
// The startup-items tool on macOS: login and background items from the
// background-task database, and the launchd jobs of the user's, all users'
// and the system's folders, with their switches and the removal of broken
// jobs.

#include <memory>
#include <string>
#include <string_view>

#include "internal/clean/mac/mac_records.h"
#include "internal/clean/platform.h"
#include "internal/plist/plist.h"

namespace sorvo::clean {

// The tool, holding the background items of the last successful read for
// the engine's life.
std::shared_ptr<StartupTool> macStartupTool();

// When a job with this dictionary runs, translated; "" without one.
std::string whenText(const plist::Dictionary* conf, std::string_view kind);

struct launchVerdict {
  std::string status{};  // "on", "off" or "running"
  std::string note{};
};

// The status of a healthy job of kind from its launchd state and from what
// the background-task database (btmOff) and its own list (plistOff) say.
launchVerdict launchStatus(std::string_view kind, const LaunchState& state, bool btmOff, bool plistOff);

// The display name of the application bundle a program path lies in; ""
// when it lies in none or the bundle is gone. Cached per bundle.
std::string appNameOf(const std::string& path);

}  // namespace sorvo::clean
