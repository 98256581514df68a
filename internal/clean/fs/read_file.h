#pragma once
// Reading a small file of outside input whole, with a cap on its size.

#include <cstddef>
#include <optional>
#include <string>

namespace sorvo::clean {

// The bytes of the regular file at path when it holds at most limit bytes;
// nothing when it cannot be opened or read, is not a regular file (a link is
// followed), or is larger — also when it grew past the cap after it was
// looked at. A pipe or device under the name never blocks the reading.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit);

}  // namespace sorvo::clean
