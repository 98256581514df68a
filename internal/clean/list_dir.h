#pragma once
// Reading one folder's entry names.

#include <string>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::clean {

// The names inside folder dir ("." and ".." left out), in byte order; the
// system's error when the folder cannot be read.
errors::Result<std::vector<std::string>> listNames(const std::string& dir);

}  // namespace sorvo::clean
