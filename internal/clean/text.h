#pragma once
// Small text helpers shared by the engine: lower-casing for comparisons,
// white-space trimming and splitting at a separator.

#include <string>
#include <string_view>
#include <vector>

namespace sorvo::clean {

// s in lower case, for comparing names and identifiers with ASCII words.
// Besides A-Z this maps the two characters whose Unicode lower case is an
// ASCII letter: U+212A KELVIN SIGN to "k" and U+0130 (capital I with dot
// above) to "i". Every other byte, including invalid UTF-8, is kept as is.
std::string lowerCase(std::string_view s);

// s without leading and trailing ASCII white space.
std::string_view trimSpace(std::string_view s);

// The pieces of s between separators; "" gives one empty piece, and empty
// pieces between adjacent separators are kept.
std::vector<std::string_view> split(std::string_view s, char sep);

// The pieces joined with sep between them.
std::string join(const std::vector<std::string_view>& parts, std::string_view sep);

// The display form of path: "~" for home, "~/rest" below it, else path as
// it is (also when home is empty).
std::string tildePath(std::string_view path, std::string_view home);

}  // namespace sorvo::clean
