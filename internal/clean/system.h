#pragma once
// Everything the engine and its tools need from the operating system beyond
// plain file access: one interface, implemented by the macOS and Linux
// adapters and by the in-memory FakeSystem.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/fs/held.h"
#include "internal/clean/index.h"
#include "internal/clean/records.h"
#include "internal/errors/errors.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

// The user has not allowed this program to script the Finder.
inline const errors::Error errFinder = errors::New("Finder 제어 권한이 없습니다");
// The user dismissed an authorisation prompt.
inline const errors::Error errCancelled = errors::New("사용자가 취소했습니다");
// A move to the Trash failed.
inline const errors::Error errTrash = errors::New("휴지통으로 이동할 수 없습니다");

// Implementations must allow Installed, Running, FullDiskAccess, BadPlists,
// LastUsed and AppIcon to be called from several threads at once; the other
// operations are called by one cleaning or removal at a time.
class System {
 public:
  virtual ~System() = default;

  // The icon of an application bundle as PNG bytes, or "" when it has none.
  virtual std::string AppIcon(const std::string& path) = 0;
  // The registered login and background items; nullopt when the database
  // could not be read (callers then keep what they read before).
  virtual std::optional<std::vector<BTMItem>> BackgroundItems() = 0;
  // For each property list that fails validation, path -> the validator's
  // message. Files that pass are absent.
  virtual std::map<std::string, std::string> BadPlists(const std::vector<std::string>& paths) = 0;
  // Unloads a job from the user's GUI domain; failures are silent.
  virtual void Bootout(const std::string& label) = 0;
  // The certificates of the system and the login keychain, system first.
  virtual std::vector<Cert> Certs() = 0;
  // Moves paths to the Trash through the Finder, which may ask for an
  // administrator password. The error is about the call as a whole: callers
  // check each path afterwards.
  virtual errors::Error FinderTrash(const std::vector<std::string>& paths) = 0;
  // Whether this process may read the user's protected data.
  virtual bool FullDiskAccess() = 0;
  // A fresh index of the installed applications (expensive).
  virtual clean::Installed Installed() = 0;
  // Terminates the user's processes whose executable lies at or below one
  // of paths.
  virtual void KillUnder(const std::vector<std::string>& paths) = 0;
  // When the application at path was last used; TimePoint{} when unknown.
  virtual TimePoint LastUsed(const std::string& path) = 0;
  // A fresh reading of both launchd domains.
  virtual LaunchInfo LaunchStatus() = 0;
  // Opens path with the system's opener and waits until it exits.
  virtual errors::Error OpenWait(const std::string& path) = 0;
  // A fresh index of the running applications.
  virtual clean::Running Running() = 0;
  // Enables (on) or disables a launchd job in domain "gui" or "system"; an
  // error wrapping errCancelled when the user dismissed the prompt.
  virtual errors::Error SetLaunch(const std::string& domain, const std::string& label,
                                  const std::string& path, bool on) = 0;
  // Moves one held path to the user's Trash without a prompt; errors wrap
  // errTrash. The move starts from the held parent, so a folder on the way
  // swapped meanwhile never makes it move something else.
  virtual errors::Error Trash(const HeldPath& path) = 0;
  // Trash for a path given by its text: its parent is resolved and held
  // first.
  errors::Error Trash(const std::string& path);
};

// The reason text for paths still present after a FinderTrash call that
// returned err. For the two failures the user can act on it also records
// "automation" or "cancelled" through result.setReason.
template <class R>
std::string finderReason(const errors::Error& err, R& result) {
  if (errors::Is(err, errFinder)) {
    result.setReason("automation");
    return i18n::T("Finder 제어 권한 없음");
  }
  if (errors::Is(err, errCancelled)) {
    result.setReason("cancelled");
    return i18n::T("취소됨");
  }
  return i18n::T("삭제 실패");
}

// Creates dir and its missing parents with the given mode.
errors::Error mkdirAll(const std::string& dir, mode_t mode);

// Moves the held src into the folder dir (created with mode 0700 when
// missing) under its own name, or "stem 2.ext" ... "stem 999.ext" when that
// is taken, and returns where it went. Never replaces an existing entry;
// errors wrap errTrash. A rename does not cross file systems.
errors::ErrorOr<std::string> moveToFolder(const HeldPath& src, const std::string& dir);

// Creates dir when missing and holds it, its links resolved.
errors::ErrorOr<std::shared_ptr<const HeldDir>> holdFolder(const std::string& dir);

}  // namespace sorvo::clean
