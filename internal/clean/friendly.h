#pragma once
// Readable names for folder names and bundle identifiers, and the fixed word
// tables that decide which folders the junk rules leave alone. The tables
// are built once, on first use, and only read afterwards.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sorvo::clean {

// The display name of a folder name or bundle identifier: a known product
// name, else the product and vendor an identifier names ("Bar (foo)" for
// com.foo.Bar), else name unchanged. Translated.
std::string friendly(std::string_view name);

// The translated name of a known product for id (or for an identifier
// prefix of it), with the translated role word of a part such as ".helper"
// appended; none when no prefix is known.
std::optional<std::string> knownName(std::string_view id);

// s with its first character upper-cased when s is entirely lower-case;
// else s unchanged.
std::string titleCase(std::string_view s);

// Whether name is the cache folder of a system daemon: lower-case letters
// and digits only, ending in "d" or "agent".
bool isDaemonName(std::string_view name);

// The translation key of a role word (the last component of an identifier
// that names a part of a product, lower-case): "업데이트 파일" for updater,
// "도우미" for helper, ...; none for other words.
std::optional<std::string_view> roleWord(std::string_view lower);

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
