#pragma once
// The uninstall registry and the program paths found in it: which programs
// are registered, which of them are gone without their registration, and
// the names of every program still there, for the installed index.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/index.h"
#include "internal/clean/win_system.h"

namespace sorvo::clean {

// One program registered for uninstalling.
struct uninstEntry {
  std::string Root{};             // "HKCU" or "HKLM"
  std::string Key{};              // the uninstall location, a backslash and Sub
  std::string Sub{};              // the subkey's name
  std::string DisplayName{};      // trimmed
  std::string Publisher{};        // trimmed
  std::string UninstallString{};  // as stored
  std::string QuietCmd{};         // QuietUninstallString, as stored
  std::string InstallLocation{};  // trimmed of white space, then of double quotes
  std::string Icon{};             // DisplayIcon, as stored
  bool WindowsInstaller = false;  // an installer package's entry
  bool SysComp = false;           // a system component
  std::string ParentKey{};        // set for updates of another entry
  uint64_t EstimatedKB = 0;
};

// Everything after the last backslash or slash.
std::string_view lastPart(std::string_view p);

// The command line that removes the entry's program: its uninstall string
// trimmed, with an installer package's "/I{" (install or repair) turned into
// "/X{" (remove).
std::string uninstallCommand(const uninstEntry& entry);

// Whether removing path needs administrator rights: it is, or lies in, a
// folder shared by all users (the program folders, ProgramData, the Windows
// folder, the common Start menu, the public desktop).
bool winNeedsAdmin(const Env& env, const std::string& path);

// Every entry of the three uninstall locations, in location order and then
// in subkey order; locations and subkeys that cannot be read are passed over.
std::vector<uninstEntry> readUninstall(WinSystem& win);

// text with every %name% the environment knows (case-insensitive) replaced
// by its folder; unknown names stay as written.
std::string expandWinEnv(const Env& env, const std::string& text);

// The absolute path of the program a command line runs (the library for
// rundll32), or "" for a relative name, a network path or no program.
std::string cmdExe(const Env& env, const std::string& commandLine);

// Whether p begins with a drive letter, a colon and a backslash or slash.
bool isDrivePath(std::string_view p);

// Whether path, a drive path or a host path, certainly does not exist. A
// path on a drive whose root cannot be examined (an absent removable drive)
// and one that cannot be examined for another reason are not missing.
bool missing(const std::string& path);

// Whether the program file at path is missing; programs of the Windows
// folder never are.
bool gone(const Env& env, const std::string& path);

// Whether the entry's program was removed without its registration.
// Installer packages, system components and updates are never judged.
bool brokenEntry(const Env& env, const uninstEntry& entry);

// Feeds the names of the programs still installed — registered ones that
// are not broken, the program folders and the app packages — into the
// index, so that no junk rule offers their data.
void addWinInstalled(const Env& env, WinSystem& win, Installed& installed);

}  // namespace sorvo::clean
