#pragma once
// Deleting a path and everything below it without ever leaving it.

#include <functional>
#include <string>

#include "internal/clean/fs/held.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// Asked for every entry below the starting one, by its path: an error keeps
// the entry (and so the folders above it), and becomes the removal's answer.
using Spare = std::function<errors::Error(const std::string& path)>;

// Deletes the held file, link (the link itself, never its target) or folder
// tree. Everything is removed relative to the held parent and to folders
// opened from it and checked to be the folders their entries named, so a
// folder replaced by a link at any depth while this runs is never followed.
// Entries that spare keeps stay, and so does every folder on another mount
// than the held parent (EXDEV): a file system mounted or bound inside is
// not the tree's own. A failure does not stop the removal: the other
// entries still go and the first failure is returned. A missing entry fails
// with ENOENT (errors::IsErrno).
errors::Error removeTree(const HeldPath& held, const Spare& spare = {});

// removeTree for a path whose parent folder is resolved and held first
// (HeldPath::resolve).
errors::Error removeTree(const std::string& path);

}  // namespace sorvo::clean
