#pragma once
// The Windows variant of the startup-items tool: the Run and RunOnce values
// of the user and of the machine and the files of both startup folders,
// switched through the StartupApproved data the system's own startup
// manager keeps, and the removal of entries whose program is gone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/index.h"
#include "internal/clean/platform.h"
#include "internal/clean/tools/startup.h"

namespace sorvo::clean {

std::shared_ptr<StartupTool> winStartupTool();

StartupReport winScanStartup(Engine& eng);
ToggleResult winSetStartup(Engine& eng, StartupReport& report, const std::string& id, bool on);
StartupResult winRemoveStartup(Engine& eng, const StartupReport& report, const std::vector<std::string>& ids);

// Sets the status, note and flags of an item whose win reference is set,
// from its program, the running index and whether this process is an
// administrator.
void winStartStatus(Engine& eng, StartupItem& item, const std::string& program, const Running& running, bool admin);

// Whether the approval data lets the entry run; true without data.
bool winApproved(WinSystem& win, const winStartRef& ref);

// The 12 bytes of approval data: 02 and zeros when on; 03, three zeros and
// the moment as a little-endian count of 100-nanosecond intervals since
// 1601 when off.
std::vector<uint8_t> approvedData(bool on, std::chrono::system_clock::time_point moment);

// Whether the entry is still there: its file, or its value in the Run key.
bool winStillThere(WinSystem& win, const winStartRef& ref);

}  // namespace sorvo::clean
