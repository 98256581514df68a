#pragma once
// The Windows side of the platform: registry, app packages, Recycle Bin,
// commands and the administrator test. Only a simulated implementation
// exists; an engine without one leaves Engine::Win empty.

#include "internal/errors/errors.h"

namespace sorvo::clean {

// The operation needs administrator rights the process does not have.
inline const errors::Error errNeedAdmin = errors::New("관리자 권한이 필요합니다");
// A registry key could not be exported before its removal, so it stays.
inline const errors::Error errBackup = errors::New("백업 실패");

// FIXME: the registry, package, Recycle Bin and command operations join this
// interface with the simulated Windows.
class WinSystem {
 public:
  virtual ~WinSystem() = default;
};

}  // namespace sorvo::clean
