#pragma once
// Windows shortcut (.lnk) files: the path of the file a shortcut points to,
// read by a bounds-checked parser of the few parts of the Shell Link binary
// format (MS-SHLLINK) that carry it, and the walk that finds shortcuts in a
// folder. Shortcuts are never written and never resolved through the system.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvo::clean {

// Turns a byte string in the system's ANSI code page into UTF-8 text. Unset
// over the simulated Windows; a build on real Windows may set it once at
// start, before any scan reads a shortcut.
using AnsiDecoder = std::string (*)(std::string_view bytes);
extern AnsiDecoder ansiDecoder;

// Shortcuts larger than this are not read at all.
inline constexpr std::size_t kMaxLnkSize = 1 << 20;

// The target path of the shortcut at path; empty when the file cannot be
// read, is larger than kMaxLnkSize, or yields no target.
std::string readLnkTarget(const std::string& path);

// The target path from a shortcut's bytes, or empty. Malformed and truncated
// data give empty, never an error.
std::string parseLnk(std::string_view data);

// The RELATIVE_PATH string of the StringData that starts at offset: empty
// when flags say there is none; nothing when it cannot be read (the
// strings are not UTF-16, or one runs past the end).
std::optional<std::string> lnkRelativePath(std::string_view data, std::size_t offset, uint32_t flags);

// The NUL-terminated little-endian UTF-16 string at offset of block (an
// unpaired surrogate becomes U+FFFD); empty when offset is 0 or lies outside
// the block.
std::string utf16At(std::string_view block, std::size_t offset);

// The NUL-terminated ASCII string at offset of block: empty for offset 0;
// nothing when offset lies outside the block, a byte is not ASCII, or no
// NUL comes before the block's end.
std::optional<std::string> asciiAt(std::string_view block, std::size_t offset);

// Calls visit with the full path of every shortcut file (extension ".lnk"
// in any case) in folder and, with recurse, in its subfolders up to three
// levels down; symbolic links to folders are never entered and unreadable
// folders are passed over.
void walkLnk(const std::string& folder, bool recurse, const std::function<void(const std::string&)>& visit);

}  // namespace sorvo::clean
