#pragma once
// The platform operations on Linux: installed programs from desktop entries
// and program folders, running ones from the process table, and the desktop
// trash written by the freedesktop.org layout. Every path comes from the
// environment, so the same adapter serves a fake root and "/". What only
// macOS has, it does not have.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/system.h"

namespace sorvo::clean {

class linuxSys : public System {
 public:
  explicit linuxSys(Env env);

  SORVO_SYSTEM_OVERRIDES;

 private:
  const Env env;
  const std::string trash;  // the home trash, its links resolved when made
};

// The installed index: desktop entries whose program is there, the names in
// the program and shared folders, and the flatpak applications.
clean::Installed linuxInstalled(const Env& env);

// The names of the running programs in the process table procDir (a /proc
// layout): each process's comm and the base name of its executable.
std::vector<std::string> runningNames(const std::string& procDir);

// Moves the held path into the trash folder trash (absolute, its links
// resolved; files/ and info/ with a .trashinfo file stamped with moment),
// renaming it from its held parent into files/, which is held with every
// folder above it without following a link. A name too long for its info
// file is shortened in files/. A folder gets its line in the trash's
// directorysizes cache.
// Failures wrap errTrash and leave neither the file moved nor an info file
// behind.
errors::Error xdgTrash(const std::string& trash, const HeldPath& path, TimePoint moment);

// The three-line .trashinfo text for a file that was at path (absolute, or
// relative to the top of the mount whose trash holds it).
std::string trashInfo(const std::string& path, TimePoint moment);

// One trash folder and its files/ and info/ folders, held.
struct TrashFolders {
  std::shared_ptr<const HeldDir> trash, files, info;
};

// The top folder of the mount that holds the folder dir (resolved): its
// highest ancestor on the same device; "" when dir cannot be looked at.
std::string mountTop(const std::string& dir);

// The trash of user uid at the top of a mount, made where missing: the
// folder uid of a sticky, real $topdir/.Trash, else $topdir/.Trash-uid.
// Every folder of it must be a real folder owned by uid.
errors::ErrorOr<TrashFolders> topdirTrash(const HeldDir& top, uid_t uid);

// Moves the held path to the trash of user uid for its file system: the
// home trash homeTrash when they share a device (xdgTrash), else the trash
// at the top of the path's mount, whose info file names the path relative
// to that top. A mount where no trash can be made fails with errTrash.
errors::Error mountTrash(const std::string& homeTrash, const HeldPath& path, uid_t uid, TimePoint moment);

}  // namespace sorvo::clean
