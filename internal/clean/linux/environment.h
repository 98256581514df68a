#pragma once
// The Linux folder layout (XDG base folders, autostart and application
// folders, program search path, desktop), the fake Linux environment rooted in
// one folder, and the guard's lists for it.

#include <functional>
#include <string>
#include <string_view>

#include "internal/clean/env.h"
#include "internal/clean/guard.h"
#include "internal/clean/platform.h"

namespace sorvo::clean {

// Looks up an environment variable; "" when it is not set.
using VarLookup = std::function<std::string(std::string_view name)>;

// The folders of a Linux account with home folder home and file-system root
// root. XDG variables come through lookup; the process's PATH,
// XDG_CONFIG_DIRS and XDG_DATA_DIRS are used only when root is "/", so a
// fake root never searches the real machine. An XDG
// folder or desktop folder that leads out of the home (by its value, "..",
// or a link) is refused for the default, and a default desktop folder that
// leads out leaves Desktop empty.
LinuxPaths linuxPaths(const std::string& home, const std::string& root, const VarLookup& lookup);

// The value of key in a user-dirs.dirs file ("$HOME" replaced by home), or ""
// when the file cannot be read or names no folder other than the home.
std::string userDir(const std::string& file, std::string_view key, const std::string& home);

// The fake Linux environment: folder is both the home and the root. Reads no
// environment variable and creates nothing on disk.
Env LinuxEnv(const std::string& folder);

// The real Linux environment of the running user: root "/", the home from
// HOME (for root always root's own home from the account database), the
// temporary folder from TMPDIR (else /tmp) and the XDG variables of
// lookup. Fails when the home is not an absolute folder of the user's own
// other than "/".
errors::ErrorOr<Env> RealLinuxEnv(const VarLookup& lookup);

// The folders the large-file finder searches: the user-dirs.dirs folders
// and the usual names below the home. Under a fake root none that leads out
// of the home is taken.
LargeFolders linLargeFolders(const Env& env);

// The guard for a Linux environment. No root outside the home is taken,
// except on the real system the shared temporary and crash folders, of
// which only the user's own entries may go (for root, not even those);
// under a fake root those too must lie inside it.
Guard newLinuxGuard(const Env& env);

}  // namespace sorvo::clean
