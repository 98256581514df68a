#pragma once
// Files built into the executable by the CMake embed step (cmake/embed.cmake).

#include <span>
#include <string_view>

namespace sorvo::embed {

struct File {
  std::string_view name;  // "<prefix><file name>", e.g. "locales/en.json"
  std::string_view data;  // the file's bytes as stored
};

// Looks a file up by name in one embedded set; empty data when absent.
inline std::string_view find(std::span<const File> files, std::string_view name) {
  for (const File& f : files)
    if (f.name == name) return f.data;
  return {};
}

}  // namespace sorvo::embed
