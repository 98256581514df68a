#pragma once
// The fixed word tables that decide which folders the macOS junk rules leave
// alone. They are built once, on first use, and only read afterwards.

#include <span>
#include <string_view>

namespace sorvo::clean {

// Whether name is the cache folder of a system daemon: lower-case letters
// and digits only, ending in "d" or "agent".
bool isDaemonName(std::string_view name);

// Cache folder names (lower-case) that the app-cache rule never offers:
// system and shared-runtime caches and this program's own.
bool isReservedCacheName(std::string_view lower);
// Cache folder names (lower-case) left to the browser rule.
bool isBrowserCacheName(std::string_view lower);
// Cache folder names (lower-case) left to the developer rule.
bool isDevCacheName(std::string_view lower);

// Folder names under Application Support (after normName) that belong to
// the system or to shared runtimes rather than to one application.
bool isSystemSupportWord(std::string_view normalised);

// Subfolders whose presence shows that an application embeds a web engine.
std::span<const std::string_view> webCacheMarkers();
// The subfolders of such an application whose contents are offered, in order.
std::span<const std::string_view> webCacheFolders();

}  // namespace sorvo::clean
