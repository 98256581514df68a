#pragma once
// The Linux junk rules and their scans, over the folders of LinuxPaths.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/ctx.h"
#include "internal/clean/model.h"

namespace sorvo::clean {

// The eight rules, in display order; a new list each call.
std::vector<Rule> LinuxRules();

std::vector<Item> scanLinAppCache(Ctx& ctx);
std::vector<Item> scanLinBrowsers(Ctx& ctx);
std::vector<Item> scanLinLogs(Ctx& ctx);
std::vector<Item> scanLinTemp(Ctx& ctx);
std::vector<Item> scanLinDev(Ctx& ctx);
std::vector<Item> scanLinLeftovers(Ctx& ctx);
std::vector<Item> scanLinTrash(Ctx& ctx);
// Autostart, menu and desktop entries whose program is missing, and dangling
// links in the user's program folders.
std::vector<Item> scanLinBroken(Ctx& ctx);

// A readable name for a flatpak application id (org.gnome.Maps gives Maps).
std::string flatpakName(std::string_view id);
// Whether a folder name under ~/.config or ~/.local/share belongs to the
// desktop, the system or a shared tool rather than to one program.
bool linKeepName(std::string_view name);
// The lower-case ids of the installed flatpak applications; none when
// neither flatpak application folder can be read.
std::optional<std::set<std::string>> flatpakIDs(const Ctx& ctx);
// Measures path and, when it holds data, adds it to item as a target.
void addPath(Item& item, const std::string& path, Mode mode);

// A clean-time check that passes while the desktop file at path is still
// broken in env, and fails with errChanged otherwise.
std::function<errors::Error()> desktopStillBroken(const std::string& path, const Env& env);

}  // namespace sorvo::clean
