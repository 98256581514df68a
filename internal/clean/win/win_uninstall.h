#pragma once
// The app uninstaller on the simulated Windows: the programs registered for
// uninstalling, each with the data folders it left, and their removal: the
// program's own uninstaller first (the simulation only records the command
// line), then, once its registration is gone, its leftovers and install
// folder to the Trash.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/platform.h"
#include "internal/clean/tools/uninstall.h"
#include "internal/clean/win/uninstall.h"
#include "internal/clean/win_system.h"

namespace sorvo::clean {

// A display name without its version, architecture and parenthesised
// suffixes ("Acme Photo 3.2 (x64)" gives "Acme Photo"); a name that is all
// suffix stays as it is.
std::string winAppStem(std::string_view name);

// Whether path lies exactly one level below a programs folder (Program
// Files, Program Files (x86), the user's Programs) and is no shared folder:
// the only install folders the removal may take whole.
bool winUnderPrograms(const Env& env, const std::string& path);

// The entry's data folders in the application-data folders: named like its
// program, or so inside a folder named like its maker.
std::vector<Target> winAppLeftovers(const Env& env, const uninstEntry& entry);

// Whether the entry is still registered with an uninstaller that is there.
bool winStillInstalled(const Env& env, WinSystem& win, const uninstEntry& entry);

std::vector<UApp> winScanUninstall(Engine& eng);
void winRemoveUninstall(Engine& eng, const std::vector<const UApp*>& apps, UninstallResult& result);

// The tool for the platform.
std::shared_ptr<UninstallTool> winUninstallTool();

}  // namespace sorvo::clean
