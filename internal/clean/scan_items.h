#pragma once
// Building blocks of the junk scanners that every rule set shares: how an
// entry is cleaned, the aged-temporary-files item, the browser-cache scan
// over any table of browsers, and the marks and placeholders items carry.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/ctx.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/model.h"

namespace sorvo::clean {

// Temporary entries younger than this are never offered, and the clean
// checks the age again.
inline constexpr std::chrono::hours kTempMinAge{72};

// How an entry of a cache folder is cleaned: a folder by its contents, a
// regular file as a whole. Links and special files are not offered.
std::optional<Mode> modeFor(const DirEntry& entry);

// Whether path is a folder itself (a link to a folder is not one).
bool isFolder(const std::string& path);

// The existing paths matching a shell-style pattern, sorted. "*" and "?"
// match within one path component (a leading dot included), "[...]" is a
// character class ("[!...]" or "[^...]" negated, "a-z" a range) and "\"
// quotes the next character. An invalid pattern matches nothing.
std::vector<std::string> glob(std::string_view pattern);

// The absolute pattern of pattern below folder, the folder's own name quoted
// so that it only ever matches itself: a home named "a?b" must not reach
// into a neighbour named "axb".
std::string patternUnder(std::string_view folder, std::string_view pattern);

// One row of a browser table.
struct Browser {
  std::string Name{};                   // display name; a translation key
  std::vector<std::string> InUse{};     // identifiers or process names whose running marks it in use
  std::vector<std::string> Patterns{};  // cache folders, relative; the caller's resolver places them
};

// The cache folders of a Chromium-based browser: each cache root, then the
// per-profile and the shared web-engine caches under its profile root.
std::vector<std::string> chromiumSet(const std::vector<std::string>& cacheRoots, std::string_view profileRoot);

// Turns a browser pattern into an absolute pattern (see patternUnder).
using PatternResolver = std::function<std::string(const std::string&)>;

// One checked item per browser whose folders hold data, the folders
// emptied in place. A browser with nothing readable becomes a locked
// placeholder when access was denied and the scan lacks Full Disk Access.
std::vector<Item> scanBrowserSet(Ctx& ctx, const std::vector<Browser>& browsers, const PatternResolver& resolve);

// The entries of dir owned by this user and untouched for kTempMinAge, as
// one checked item named "<label> <n>개"; label is a translation key. None
// when nothing qualifies.
std::optional<Item> tempItem(Ctx& ctx, const std::string& dir, std::string_view label);

// The temporary-files item of the environment's temporary folder.
std::vector<Item> scanTemp(Ctx& ctx);

// Marks item as running when the first of its InUse names that runs is
// found, with the running note; returns that name, or "" when none runs.
std::string markRunning(const Ctx& ctx, Item& item);
// The items of the places found (Ctx::pathItems), each marked as running
// when its program runs.
std::vector<Item> runningMarked(Ctx& ctx, std::vector<PathCandidate> found);

// The home form of the item's first target, with " 외 {0}곳" for the
// further targets.
std::string placesDetail(const Ctx& ctx, const Item& item);

// A locked, unchecked item without targets that asks for Full Disk Access.
Item lockedItem(std::string name);

// Whether the folder at path, or one of its immediate subfolders, holds an
// entry whose name suggests precious user data (autosaves, backups,
// projects, ...). Links are not followed; an unreadable folder counts as
// holding none.
bool hasUserData(const std::string& path);

}  // namespace sorvo::clean
