#pragma once
// Path text operations with the semantics the engine relies on everywhere:
// canonical form, joining, base and parent names, absolute and resolved
// forms. Paths are byte strings with "/" as the separator.

#include <initializer_list>
#include <string>
#include <string_view>

#include "internal/errors/errors.h"

namespace sorvo::clean {

// The canonical form of p: no "." components, ".." resolved lexically
// (and dropped at the root), no repeated or trailing slashes. "" gives ".".
std::string cleanPath(std::string_view p);

// The non-empty parts joined with "/" and put into canonical form; "" when
// every part is empty.
std::string joinPath(std::initializer_list<std::string_view> parts);

// The last component of p ("." for "", "/" for a path of slashes only).
std::string baseName(std::string_view p);

// Everything but the last component, in canonical form ("." when p has no
// slash).
std::string dirName(std::string_view p);

// path without trailing slashes ("/" stays), so that a final symbolic link
// names the link and is never resolved to its target.
std::string withoutTrailingSlash(std::string path);

// Whether path lies strictly inside dir, by text ("/" holds every other
// absolute path).
bool isInside(std::string_view path, std::string_view dir);

// p made absolute against the working folder, in canonical form.
errors::ErrorOr<std::string> absPath(std::string_view p);

// p with every symbolic link resolved; fails when a component is missing or
// cannot be read.
errors::ErrorOr<std::string> realPath(const std::string& p);

// realPath of p when that succeeds, else p itself; in canonical form either
// way. Used for the fixed folders that are resolved once at start.
std::string resolvedPath(const std::string& p);

// p (absolute) with the symbolic links of its longest leading part that
// resolves resolved, and the rest as written, in canonical form: where a
// folder not made yet will be.
std::string resolvedAhead(const std::string& p);

// Whether path, with the symbolic links on its way resolved, lies strictly
// inside folder home. Its missing tail is taken as written; a part that is
// there but cannot be resolved (a dangling link, a loop) counts as outside,
// since what it will lead to is unknown.
bool liesInside(const std::string& path, const std::string& home);

}  // namespace sorvo::clean
