#pragma once
// Deleting a path and everything below it without ever leaving it.

#include <string>

#include "internal/errors/errors.h"

namespace sorvo::clean {

// Deletes the file, link (the link itself, never its target) or folder tree
// at path. Folders are entered relative to their open parents and checked to
// be the folders their entries named, so a folder replaced by a link at any
// depth while this runs is never followed. A failure does not stop the
// removal: the other entries still go and the first failure is returned.
// A missing path fails with ENOENT (errors::IsErrno).
errors::Error removeTree(const std::string& path);

}  // namespace sorvo::clean
