#pragma once
// The Linux variant of the startup-items tool: autostart desktop entries of
// the user and of the system, switched through the user's overrides.

#include <optional>
#include <string>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/index.h"
#include "internal/clean/tools/startup.h"

namespace sorvo::clean {

StartupReport linScanStartup(Engine& eng);
// The item for one entry as it is now; none when it is no application entry.
std::optional<StartupItem> linStartItem(const Engine& eng, const linStartRef& ref, const clean::Running& running);
ToggleResult linSetStartup(Engine& eng, StartupReport& report, const std::string& id, bool on);
StartupResult linRemoveStartup(Engine& eng, const StartupReport& report, const std::vector<std::string>& ids);

}  // namespace sorvo::clean
