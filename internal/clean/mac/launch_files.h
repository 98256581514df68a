#pragma once
// The launchd property lists of the startup folders: where they lie, what
// each one starts, and whether that program is gone (a "broken" entry, left
// behind by a removed application). Read by the junk scan's broken-items
// rule, re-checked by the clean before anything is handed to the Finder, and
// shared with the startup-items tool.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/errors/errors.h"
#include "internal/plist/plist.h"

namespace sorvo::clean {

// One folder of launchd jobs.
struct startupDir {
  std::string kind{};  // "agent", "global" or "daemon"
  std::string path{};  // the folder
  bool admin = false;  // changing its entries needs administrator rights
};

// The startup folders of env, in order: the user's LaunchAgents, the
// LaunchAgents of all users (left out when it is the user's folder, as in a
// fake home) and the LaunchDaemons.
std::vector<startupDir> startupDirs(const Env& env);

// The startup folder that holds path: path must be absolute, canonical and
// end in ".plist", and its parent, links resolved, must be one of the
// folders, links resolved. None otherwise.
std::optional<startupDir> startupDirOf(const std::string& path, const Env& env);

// Whether nothing is at path (links followed). Only a definite absence
// counts: a path that cannot be looked at for another reason, such as one in
// a folder this user may not search, is taken to exist.
bool isGone(const std::string& path);

// Whether anything, a dangling link included, is at path.
bool isPresent(const std::string& path);

// ^[A-Za-z0-9][A-Za-z0-9._-]{0,200}$: a label that can go into a launchctl
// service name, and into the administrator script, as nothing but a name.
bool launchLabelOK(std::string_view label);

// One launchd property list.
struct launchEntry {
  std::string path{};                       // the property-list file
  std::string label{};                      // the job label: Label of the list, else the file name without ".plist"
  std::string program{};                    // what it runs; for a dangling link, where the link points
  bool broken = false;                      // the program (or a script it runs) no longer exists
  bool link = false;                        // the file is a symbolic link whose target is gone
  bool empty = false;                       // the dictionary has no keys
  std::optional<plist::Dictionary> conf{};  // the dictionary; none for a dangling link
};

// The entry of the property list at path; none when it is not a ".plist",
// belongs to Apple, cannot be read or is not a dictionary.
std::optional<launchEntry> readLaunch(const std::string& path);

// readLaunch of every entry of dir, in name order, keeping those that give
// one; an unreadable folder gives none.
std::vector<launchEntry> launchEntries(const std::string& dir);

// What a startup entry that may be removed is.
struct startupCheck {
  bool admin = false;   // its folder needs administrator rights
  std::string label{};  // its job label
};

// Re-checks, just before removal, that path is a launch entry in a startup
// folder (else errNotAllowed) that is still broken (else errChanged).
errors::ErrorOr<startupCheck> checkStartup(const Env& env, const std::string& path);

}  // namespace sorvo::clean
