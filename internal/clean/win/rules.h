#pragma once
// The nine Windows junk rules, in display order.

#include <vector>

#include "internal/clean/model.h"

namespace sorvo::clean {

// A new list of the rules each call.
std::vector<Rule> WinRules();

}  // namespace sorvo::clean
