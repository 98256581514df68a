#pragma once
// The records of the large-file finder: the report of old installers and
// large files in the user's folders, and the answer of moving chosen ones to
// the Trash.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/clean/model.h"

namespace sorvo::clean {

struct LargeFile {
  std::string ID{};    // "<group>/<n>" after sorting and cutting
  std::string Name{};  // base name
  std::string Path{};  // as found under a resolved root
  std::string Dir{};   // the parent, in home form
  int64_t Size = 0;    // space on disk
  int64_t Modified = 0;  // seconds since 1970
  int64_t raw = 0;     // byte length at scan time; not sent
};

struct LargeGroup {
  std::string ID{};  // "installer" or "large"
  std::string Name{}, Desc{};
  std::vector<LargeFile> Files{};  // largest first, at most kLargeShown
  int64_t Size = 0;                // of the files kept
  int64_t More = 0;                // files found beyond those kept (sent when set)
};

struct LargeReport {
  int64_t ID = 0;
  std::vector<LargeGroup> Groups{};  // "installer", then "large"
  int64_t Total = 0;
  std::vector<std::string> Folders{};  // the roots in home form
  std::vector<std::string> roots{};    // the roots as walked; binds the removal, not sent
};

struct LargeResult {
  std::vector<std::string> Trashed{};  // base names, in processing order
  int64_t Bytes = 0;
  std::vector<Skip> Failed{};
};

struct LargeRoots {
  std::string downloads{};
  std::vector<std::string> roots{};
};

// The files a group sends to the page; the rest are only counted.
inline constexpr size_t kLargeShown = 300;
// The entries one scan examines across all roots.
inline constexpr int64_t kLargeBudget = 400'000;
// A file this long is a candidate; one with fewer bytes on disk than
// kLargeAllocated is mostly holes and is dropped.
inline constexpr int64_t kLargeApparent = 524'288'000;
inline constexpr int64_t kLargeAllocated = 262'144'000;
// An installer in Downloads this old (in seconds) or older is listed.
inline constexpr int64_t kInstallerAge = 2'592'000;

// Whether name (any case) ends in one of the installer extensions.
bool hasInstallerExtension(std::string_view name);
// Whether a folder of this name is never entered: hidden, a package folder
// (an application bundle, a photo library, a project bundle...),
// "node_modules" or "$recycle.bin".
bool isPassedOverFolder(std::string_view name);

void to_json(nlohmann::ordered_json& j, const LargeFile& f);
void to_json(nlohmann::ordered_json& j, const LargeGroup& g);
void to_json(nlohmann::ordered_json& j, const LargeReport& r);
void to_json(nlohmann::ordered_json& j, const LargeResult& r);

}  // namespace sorvo::clean
