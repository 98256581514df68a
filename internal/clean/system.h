#pragma once
// What the engine and its tools need from every operating system beyond
// plain file access: one interface, implemented by the macOS and Linux
// adapters and by the in-memory FakeSystem.

#include <sys/types.h>

#include <string>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/fs/held.h"
#include "internal/clean/index.h"
#include "internal/errors/errors.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

// The user has not allowed this program to script the Finder.
inline const errors::Error errFinder = errors::New("Finder 제어 권한이 없습니다");
// The user dismissed an authorisation prompt.
inline const errors::Error errCancelled = errors::New("사용자가 취소했습니다");
// A move to the Trash failed.
inline const errors::Error errTrash = errors::New("휴지통으로 이동할 수 없습니다");

// What every system answers alike; what only one system has is reached
// through that system's own interface (macOS: MacOps). Implementations must
// allow Installed, Running and FullDiskAccess to be called from several
// threads at once; Trash is called by one cleaning or removal at a time.
class System {
 public:
  virtual ~System() = default;

  // Whether this process may read the user's protected data.
  virtual bool FullDiskAccess() = 0;
  // A fresh index of the installed applications (expensive).
  virtual clean::Installed Installed() = 0;
  // A fresh index of the running applications.
  virtual clean::Running Running() = 0;
  // Moves one held path to the user's Trash without a prompt; errors wrap
  // errTrash. The move starts from the held parent, so a folder on the way
  // swapped meanwhile never makes it move something else.
  virtual errors::Error Trash(const HeldPath& path) = 0;
  // Trash for a path given by its text: its parent is resolved and held
  // first.
  errors::Error Trash(const std::string& path);
};

// The overrides of every System operation, declared once for all
// implementations.
#define SORVO_SYSTEM_OVERRIDES                        \
  bool FullDiskAccess() override;                     \
  ::sorvo::clean::Installed Installed() override;     \
  ::sorvo::clean::Running Running() override;         \
  using ::sorvo::clean::System::Trash;                \
  ::sorvo::errors::Error Trash(const ::sorvo::clean::HeldPath& path) override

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

// Creates dir when missing and holds it: the folders above it resolved
// through their links, dir itself opened without following one, so that a
// link swapped in for it cannot send what moves in there anywhere else.
errors::ErrorOr<std::shared_ptr<const HeldDir>> holdFolder(const std::string& dir);

}  // namespace sorvo::clean
