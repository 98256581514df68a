#pragma once
// The reader of desktop-entry files (the freedesktop.org format behind
// autostart entries, application menus and desktop shortcuts), the judgement
// of whether an entry's program is missing, and the editing of the keys that
// switch an autostart entry on and off.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// Files larger than this are not desktop entries and are never read.
inline constexpr size_t kDesktopFileLimit = 1 << 20;

// What one desktop file says in its [Desktop Entry] section.
struct desktopEntry {
  // First occurrence of each key, its string escapes (\s \n \t \r \\)
  // decoded; Name[ko] is a key of its own.
  std::map<std::string, std::string> keys;
  bool hasEntry = false;                    // the file has a [Desktop Entry] section
  std::string missingProg;                  // set by brokenIn: the program found missing

  // The value of key, or "".
  std::string get(const std::string& key) const;
  // Whether the entry is switched on for autostart (neither Hidden nor
  // disabled for GNOME).
  bool enabled() const;
  // Whether the entry names a program (TryExec, then Exec) that env says is
  // missing; records it in missingProg. Only applications can be broken, and
  // a program that cannot be judged never is.
  bool brokenIn(const Env& env);
  // The first non-empty of Name[ko_KR], Name[ko] and Name, else the file's
  // base name less ".desktop".
  std::string displayName(const std::string& path) const;
  // Whether Type is Application (absent or empty counts as such).
  bool isApplication() const;
  // Whether the entry is for the desktop environments desktops (as
  // XDG_CURRENT_DESKTOP lists them): the first of them that OnlyShowIn or
  // NotShowIn names decides; none named, it is unless OnlyShowIn is there.
  bool showIn(const std::vector<std::string>& desktops) const;
};

// The ".desktop" regular files and symbolic links directly inside folder,
// as full paths in byte order; none when the folder cannot be read.
std::vector<std::string> desktopFiles(const std::string& folder);

// The bytes of a desktop file: a regular file (a link to one is followed) of
// at most kDesktopFileLimit bytes; nothing otherwise.
std::optional<std::string> readDesktopBytes(const std::string& path);

// The entry of the file at path; an empty entry (no section) when the file
// cannot be read, is not a regular file or is too large.
desktopEntry readDesktop(const std::string& path);

// The entry held in bytes. Reading stops at a line longer than 64 KiB; the
// lines before it stand.
desktopEntry parseDesktop(std::string_view bytes);

// The arguments of an Exec line, with the format's quoting and escapes.
std::vector<std::string> splitExec(std::string_view line);

// The program an Exec line runs, past env and variable assignments; "" when
// it cannot be judged (field codes, variables, command substitution, or an
// interpreter that says nothing about the real program).
std::string execProgram(std::string_view line);

// bytes with the [Desktop Entry] keys of set given their values (added when
// absent) and those of replace rewritten where present; LF line ends.
std::string setDesktopKeys(std::string_view bytes, const std::map<std::string, std::string>& set,
                           const std::map<std::string, std::string>& replace);

}  // namespace sorvo::clean
