#pragma once
// The macOS junk rules: eight scanners over fixed places of the home folder,
// the temporary folder and the Homebrew program folders. None walks the
// disk, and none offers data of an application that is installed or
// running (caches aside, which the applications rebuild).

#include <string_view>
#include <vector>

#include "internal/clean/ctx.h"
#include "internal/clean/model.h"
#include "internal/clean/scan_items.h"

namespace sorvo::clean {

// The eight rules in display order, built fresh on each call.
std::vector<Rule> MacRules();

// The browsers whose caches the browser rule offers, with patterns
// relative to the home folder.
const std::vector<Browser>& macBrowsers();

// ~/Library/Caches, except what the system, the browser and developer rules
// or this program own; then scanAppSupportCaches.
std::vector<Item> scanAppCache(Ctx& ctx);
// The caches under ~/Library/Application Support/Caches, and the web-engine
// caches of applications still in use.
std::vector<Item> scanAppSupportCaches(Ctx& ctx);
std::vector<Item> scanBrowsers(Ctx& ctx);
// Everything under ~/Library/Logs.
std::vector<Item> scanLogs(Ctx& ctx);
// The build records and downloads of developer tools.
std::vector<Item> scanDev(Ctx& ctx);
// The contents of ~/.Trash, or a locked placeholder when it may not be read.
std::vector<Item> scanTrash(Ctx& ctx);
// Launch jobs whose program is gone, damaged preference files and dangling
// links in the program folders.
std::vector<Item> scanBroken(Ctx& ctx);

// Whether data named by id may belong to an installed or running
// application. Without indexes everything counts as in use.
bool idInUse(const Ctx& ctx, std::string_view id);
// The same for a folder or process name.
bool nameInUse(const Ctx& ctx, std::string_view name);

}  // namespace sorvo::clean
