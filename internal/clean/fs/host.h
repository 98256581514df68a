#pragma once
// The few system calls whose form differs between Linux and Darwin. Each
// host has its own host_<name>.cpp, chosen by the build; everything else in
// this folder is written once against these.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "internal/errors/errors.h"

namespace sorvo::clean::host {

// Appends the entries of the folder open at fd ("." and ".." left out),
// reading from the descriptor's current offset: for each, the type its
// listing gives (DT_DIR, DT_REG, ... or DT_UNKNOWN) in one byte, then its
// name ended by a NUL.
errors::Error readEntries(int fd, std::string& entries);

// The modification time lstat reported, as the host's stat holds it.
timespec modTime(const struct stat& st);

// Opens the absolute path as a folder in one call that refuses a symbolic
// link in any component; -1 with errno set otherwise. errno ENOSYS means the
// kernel cannot do it in one call and the caller walks the components.
int openFolderNoLinks(const char* path);

// Renames name in the folder fromDir to newName in toDir unless something is
// there already (-1 with errno EEXIST then); 0 or -1 with errno. Where the
// file system cannot refuse to replace, a plain rename is the fallback.
int renameNoReplace(int fromDir, const char* name, int toDir, const char* newName);

// Which mount holds the entry name of the folder dirFd (name "" for the
// folder itself), not following a final link, as a number that tells mounts
// apart: the mount's id where the kernel gives one, so that a bind mount of
// a folder of the same file system differs too, else the device. nullopt
// when the entry cannot be looked at.
std::optional<uint64_t> mountOf(int dirFd, const char* name);

// The processors this process may run on (its affinity mask where the host
// has one), at least 1.
int usableCores();

// How many blocks the calling thread has read from storage so far, or 0
// where the host does not count them per thread. A rise tells a walker that
// it waited on the disk rather than worked on the processor.
long threadDiskReads();

}  // namespace sorvo::clean::host
