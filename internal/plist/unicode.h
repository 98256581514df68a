#pragma once
// The text conversions the decoders need: UTF-16 from binary property lists
// (big-endian) and Windows files (little-endian) to UTF-8, and Go-style quoting of a text for error details.

#include <string>
#include <string_view>

namespace sorvo::plist {

// Big-endian UTF-16 units (two bytes each; an odd last byte is ignored) as
// UTF-8. Surrogate pairs are joined; an unpaired surrogate becomes U+FFFD.
std::string utf16BEToUTF8(std::string_view units);
// The same for little-endian units.
std::string utf16LEToUTF8(std::string_view units);

// s in double quotes with quotes, backslashes, control and other invisible
// characters escaped (\n, \x00, \u00a0, ...), and every byte that is not
// part of valid UTF-8 written as \xNN, as Go's %q writes a text.
std::string quote(std::string_view s);

}  // namespace sorvo::plist
