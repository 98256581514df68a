#pragma once
// The download feed's rules: what makes a feed acceptable as a whole, and
// how its relative file paths become download addresses.

#include <string>
#include <string_view>
#include <vector>

#include "internal/update/records.h"

namespace sorvo::update {

// The file ending each system's download must have.
std::string_view fileEnding(std::string_view os);

// A relative path of plain characters that cannot climb out of the feed's
// folder: 1 to 160 bytes of ASCII letters, digits, ".", "_", "-" and "/",
// not starting with "/" and without "..".
bool safeManifestPath(std::string_view path);

// The app is "sorvo", the version valid, and 1 to 16 files that each name a
// known system, a safe path with that system's ending, a size below 1 GiB and
// a 64-character hexadecimal SHA-256.
bool valid(const Feed& feed);

// The feed's files as downloads, relative to the folder of feedURL.
std::vector<File> downloads(const Feed& feed, std::string_view feedURL);

}  // namespace sorvo::update
