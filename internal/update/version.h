#pragma once
// Version texts as the update site and the feed write them: "2.1.3", "v2.1".

#include <string_view>

namespace sorvo::update {

// Two to four dot-separated parts of one to six ASCII digits, after white
// space and one leading "v" are trimmed.
bool validVersion(std::string_view text);

// Whether version a is newer than version b. Parts are compared by position
// (a missing part counts 0, an unreadable one too), ignoring anything after
// the first "-", "+" or space, so 1.2 equals 1.2.0 and 2.1.3-beta is 2.1.3.
bool Newer(std::string_view a, std::string_view b);

}  // namespace sorvo::update
