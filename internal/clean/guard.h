#pragma once
// The path guard: the last check before anything is deleted or moved to the
// Trash. It allows only paths strictly inside a short list of junk roots,
// refuses protected user-data locations and anything on the way to them,
// Apple-named entries under application-data roots, relative or
// non-canonical paths, and certificate folders.
//
// A Guard is built once and only read afterwards, so any number of threads
// may use it at once.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/fs/held.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

inline const errors::Error errNotAllowed = errors::New("허용된 위치가 아닙니다");
inline const errors::Error errProtected = errors::New("보호된 위치입니다");
// A target no longer matches what the scan saw.
inline const errors::Error errChanged = errors::New("검사 후 변경되었습니다");
// A contents target is not a folder.
inline const errors::Error errNotFolder = errors::New("폴더가 아닙니다");

class Guard {
 public:
  // A folder whose strict descendants may be removed. With apple set, the
  // entries directly inside may carry Apple-style names and the folder's
  // contents may be cleared as a whole.
  struct root {
    std::string path;
    bool apple = false;
    // A root of the system's fixed layout (the Windows folders): it is kept
    // even when it holds protected places, which stay refused, and such a
    // root is then never emptied as a whole.
    bool fixed = false;
  };

  // How protected places are compared: as the disk compares names. A
  // case-insensitive disk (macOS by default) reaches "MobileSync" as
  // "mobilesync" too.
  enum class Names { Exact, Folded };

  // A guard without roots: it refuses everything.
  Guard() = default;
  // Roots are resolved through symbolic links now (kept as given where that
  // fails), protected paths as far as they are there, and both put into
  // canonical form; empty ones are skipped. A root that may be emptied as a whole (apple set) but equals
  // or holds a protected place — a temporary folder pointed at the home, say
  // — is no root at all, unless it is fixed. files are single paths allowed
  // outright.
  Guard(std::vector<root> roots, std::vector<std::string> protectedPaths, std::vector<std::string> files = {},
        Names names = Names::Exact);

  // This guard's protected places and name comparison over other roots: for
  // a tool whose own scan chose the folders it may remove from, so that the
  // junk clean's roots stay as narrow as they are. Roots are taken as
  // Guard(...) takes them.
  Guard withRoots(std::vector<root> roots) const;

  // No error when path itself may be removed.
  errors::Error Check(const std::string& path) const;
  // No error when every entry inside the folder path may be removed (the
  // folder itself stays).
  errors::Error CheckContents(const std::string& path) const;

  // Check, then the path held for removal: its parent opened from "/" down
  // by the very text the guard judged (links resolved), without following a
  // link, so that what is removed is what was judged. A folder that another
  // file system is mounted on (or a folder bound to) is refused.
  errors::ErrorOr<HeldPath> Hold(const std::string& path) const;
  // CheckContents, then the folder held the same way (by its parent). A
  // root being emptied may be a mount point of its own (a temporary folder
  // in memory, say).
  errors::ErrorOr<HeldPath> HoldContents(const std::string& path) const;
  // No error when the entry name of the held folder dir may be removed as a
  // whole, judged as Check judges the path dir/name, and it is not a mount
  // point.
  errors::Error CheckEntry(const HeldDir& dir, const std::string& name) const;
  // An error (errProtected) for a path inside a tree being removed that must
  // stay: a certificate folder, or a protected place or what is inside it.
  errors::Error Spare(const std::string& path) const;

  // From now on only entries owned by uid may go (errNotAllowed for any
  // other, where the entry is there): for a guard over folders shared with
  // other users. Checked by the path in Check, and again through the held
  // folder by Hold, HoldContents (the folder, unless it is a root being
  // emptied) and CheckEntry. Called while the guard is built.
  void onlyOwnedBy(uid_t uid) { owner = uid; }

  // Whether path lies in a folder that was asked for as a root but reaches
  // another place in the home through a link (see sparingHome): what a scan
  // finds there is the user's own, never junk.
  bool LinkedAway(std::string_view path) const;

 private:
  friend Guard sparingHome(Guard guard, const Env& env);

  // The checked text of path with its parent's links resolved, or why not.
  errors::ErrorOr<std::string> judged(const std::string& path) const;
  errors::ErrorOr<std::string> judgedContents(const std::string& path) const;
  // The resolved root that path names, when it is one that may be emptied.
  std::optional<std::string> emptiedRoot(const std::string& path) const;
  // The judged path held, owned as onlyOwnedBy asks.
  errors::ErrorOr<HeldPath> heldOwned(const std::string& judgedPath) const;
  // Steps of Check after resolving: protected places, allowed files, roots.
  errors::Error judge(const std::string& resolved) const;
  bool isProtected(const std::string& resolved) const;
  // Whether the folder is, or holds, a protected place.
  bool holdsProtected(const std::string& dir) const;
  // Adds r (resolved) unless it may be emptied as a whole, holds a
  // protected place and is not fixed.
  void addRoot(const root& r);
  // Drops every root that equals or holds dir.
  void dropRootsHolding(const std::string& dir);
  // Drops every root that lands inside the home as given but not at its own
  // place there: a link inside the home led it elsewhere in it.
  void dropRootsLinkedWithin(const std::string& home);
  // path as protected places are compared.
  std::string comparable(std::string_view path) const;
  // errNotAllowed when an owner is set and the entry name of folder dirFd
  // (AT_FDCWD: an absolute name) is there and owned by someone else.
  errors::Error ownerCheck(int dirFd, const std::string& name) const;
  // errNotAllowed when the entry name of dir is a folder on another mount.
  errors::Error mountCheck(const HeldDir& dir, const std::string& name) const;

  // A root as resolved, with the path it was asked for.
  struct placed : root {
    std::string given;
  };

  std::vector<placed> roots;                // in order; the first containing a path decides
  std::vector<std::string> linkedAway;      // roots dropped by dropRootsLinkedWithin, as given
  std::vector<std::string> protectedPaths;  // never removed, nor what is inside or contains them
  std::vector<std::string> files;
  Names names = Names::Exact;
  std::optional<uid_t> owner;
};

// The guard without the roots that are env's home or hold it, nor those that
// a link inside the home leads elsewhere in it: a temporary folder set to the
// home, or a cache folder that is a link to ~/Documents, would open the
// user's own folders to removal.
Guard sparingHome(Guard guard, const Env& env);

// Whether name looks like an operating-system component (Apple and
// Shortcuts identifiers, system groups) or is hidden. Case-sensitive; callers
// pass lower-case names.
bool isAppleName(std::string_view name);

// Whether any "/"-separated component of path, in lower case, is "npki" (the
// folder of Korean public-key certificates).
bool isNPKI(std::string_view path);

// The short, translated reason shown for a target the clean could not remove.
std::string reason(const errors::Error& err);

}  // namespace sorvo::clean
