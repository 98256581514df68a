#pragma once
// Reading one folder: its entry names, or its entries with their file types.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "internal/clean/fs/held.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// The names inside folder dir ("." and ".." left out), in byte order; the
// system's error when the folder cannot be read.
errors::ErrorOr<std::vector<std::string>> listNames(const std::string& dir);
// The same for a held folder: the names in the folder that was opened, even
// if its path leads elsewhere by now.
errors::ErrorOr<std::vector<std::string>> listNames(const HeldDir& dir);

// One entry of a folder and its file type as the entry itself is (a
// symbolic link is a link, never what it points to).
struct DirEntry {
  std::string Name{};
  // The S_IFMT bits of the entry; 0 when the entry could not be looked at.
  mode_t Type = 0;

  bool isDir() const { return S_ISDIR(Type); }
  bool isRegular() const { return S_ISREG(Type); }
  bool isLink() const { return S_ISLNK(Type); }
};

// The entries of folder dir, in byte order of their names. An entry that
// vanishes while the folder is read is left out; one that cannot be looked
// at for another reason keeps Type 0. The system's error when the folder
// cannot be read.
errors::ErrorOr<std::vector<DirEntry>> listEntries(const std::string& dir);

}  // namespace sorvo::clean
