// Moving chosen files of a large-file report to the Trash, each checked
// again just before.

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "internal/clean/engine.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/tools/large.h"

namespace sorvo::clean {

namespace {

// Two removals never interleave, whichever engine they run on.
std::mutex largeMu;

// Whether what lies at the path now is the regular file of the scan.
errors::Error sameFile(const struct stat& st, const LargeFile& file) {
  return S_ISREG(st.st_mode) && st.st_size == file.raw ? errors::Error() : errChanged;
}

// The engine's guard over the report's roots: its protected places and
// certificate folders stay refused, also inside a root that holds one, and
// the junk clean's roots stay as they are. The user's own folders hold no
// system-named entries to spare.
Guard largeGuard(const Guard& guard, const LargeReport& report) {
  std::vector<Guard::root> roots;
  for (const std::string& r : report.roots) roots.push_back({.path = r, .apple = true, .fixed = true});
  return guard.withRoots(std::move(roots));
}

// Holds the checked file by its parent and moves it to the Trash. It is
// looked at once more through the held parent, so that what goes is the file
// just checked, whatever happened to the folders above it meanwhile.
errors::Error trashChecked(System& sys, const Guard& guard, const LargeFile& file) {
  SORVO_TRY_ASSIGN(const HeldPath held, guard.Hold(file.Path));
  // The guard resolves the folders above the file, and its roots, as they are
  // now: a folder on the way swapped for a link makes it judge and hold the
  // place the link leads to, where a file of the same length would pass for
  // this one. The report's path leads through no link (the walk follows
  // none), so the held file must be reached by that very text.
  if (held.path() != file.Path) return errChanged;
  SORVO_TRY_ASSIGN(const struct stat now, held.look());
  SORVO_TRY(sameFile(now, file));
  return sys.Trash(held);
}

}  // namespace

errors::Error Engine::checkLarge(const LargeReport& report, const LargeFile& file) const {
  const std::string& path = file.Path;
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos || cleanPath(path) != path)
    return errNotAllowed;
  const std::string parent = dirName(path);
  SORVO_TRY_ASSIGN(const std::string real, realPath(parent));
  const bool inside = std::any_of(report.roots.begin(), report.roots.end(), [&](const std::string& root) {
    return real == root || real.starts_with(root + "/");
  });
  if (!inside) return errNotAllowed;
  // A link anywhere on the way would let a folder swapped in after the scan
  // lead elsewhere.
  if (real != parent) return errNotAllowed;
  if (isNPKI(path)) return errProtected;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errors::FromErrno(path);
  return sameFile(st, file);
}

LargeResult Engine::RemoveLarge(const LargeReport& report, const std::vector<std::string>& ids) {
  std::lock_guard lock(largeMu);
  const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  const clean::Guard guard = largeGuard(Guard, report);
  LargeResult result;
  for (const LargeGroup& group : report.Groups) {
    for (const LargeFile& file : group.Files) {
      if (!wanted.contains(file.ID)) continue;
      errors::Error err = checkLarge(report, file);
      if (!err) err = trashChecked(*Sys, guard, file);
      if (err) {
        result.Failed.push_back(Skip{.Name = file.Name, .Path = file.Path, .Reason = reason(err)});
        continue;
      }
      result.Trashed.push_back(file.Name);
      result.Bytes += file.Size;
    }
  }
  return result;
}

}  // namespace sorvo::clean
