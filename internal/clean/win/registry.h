#pragma once
// Removing one registry target of a clean: allowed keys only, re-checked,
// exported to a backup file first, and never deleted without that backup.

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// Deletes the key or value that target names, after its backup; the bytes
// freed (the target's Size). A key or value already gone counts as done.
// Refuses keys outside regAllowed (errProtected), HKLM without administrator
// rights (errNeedAdmin), a finding that changed (the check's error) and a
// failed export (wrapping errBackup, nothing deleted).
errors::ErrorOr<int64_t> cleanReg(Engine& eng, const Target& target);

// The value of values named name (in any case), or none.
const RegValue* findValue(const std::vector<RegValue>& values, std::string_view name);

}  // namespace sorvo::clean
