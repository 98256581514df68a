#pragma once
// What the page is told when a background operation threw instead of
// answering. The task catches it, as an exception there would end the
// program; nothing the operation did is known for sure, so every entry it was
// asked for is told as not done, with the reason of the failure.

#include <string>
#include <vector>

#include "internal/clean/model.h"
#include "internal/clean/tools/security.h"
#include "internal/errors/errors.h"

namespace sorvo::server {

// Each chosen item's targets skipped, counted under its category.
clean::Result failedClean(const clean::Report& report, const std::vector<std::string>& ids, const errors::Error& why);

// Each chosen program failed.
clean::SecResult failedSecRemoval(const clean::SecReport& report, const std::vector<std::string>& ids,
                                  const errors::Error& why);

// Runs op, the body of a background task, or answers failed(the error) when
// op throws.
template <class Op, class Failed>
auto orFailed(Op&& op, Failed&& failed) -> decltype(op()) {
  try {
    return op();
  } catch (...) {
    return failed(errors::Thrown());
  }
}

}  // namespace sorvo::server
