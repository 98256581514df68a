#include "internal/clean/tools/trash_held.h"

#include <algorithm>

#include "internal/clean/fs/measure.h"

namespace sorvo::clean {

errors::ErrorOr<int64_t> trashHeld(System& sys, const HeldPath& held, int64_t scanned) {
  // Measured through the hold, so it is what the move acts on.
  const int64_t now = measure(held).Bytes;
  SORVO_TRY(sys.Trash(held));
  return std::min(scanned, now);
}

}  // namespace sorvo::clean
