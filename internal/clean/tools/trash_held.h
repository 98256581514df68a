#pragma once
// Moving a held entry to the Trash and crediting only the space that really
// went.

#include <cstdint>

#include "internal/clean/fs/held.h"
#include "internal/clean/system.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// Moves held to the Trash and gives the bytes that freed: the size the scan
// found, or less when less lies there now. A link that took a folder's place
// since the scan frees its own few bytes, not the folder's, and a folder
// emptied meanwhile frees what is left of it.
errors::ErrorOr<int64_t> trashHeld(System& sys, const HeldPath& held, int64_t scanned);

}  // namespace sorvo::clean
