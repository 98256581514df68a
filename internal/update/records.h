#pragma once
// The records the update site and the feed send, decoded from their JSON as
// a strict typed decoder would: unknown members are ignored, a member of the
// wrong type is an error, a missing or null one keeps its zero value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::update {

// One downloadable file.
struct File {
  std::string OS;
  std::string Name;
  std::string URL;
  int64_t Bytes = 0;
  std::string SHA256;  // lower-case hexadecimal; only files from the feed carry one
};

struct FeedFile {
  std::string OS;
  std::string Arch;
  std::string File;  // relative to the feed's folder
  int64_t Size = 0;
  std::string SHA256;
};

// The download feed.
struct Feed {
  std::string App;
  std::string Version;
  std::string Notes;  // the release-notes page
  std::vector<FeedFile> Files;
};

// The check endpoint's answer.
struct SiteAnswer {
  std::string Latest;
  std::string URL;
  std::vector<File> Downloads;  // without digests
};

// Decodes the first JSON value of body (what follows it is ignored).
errors::ErrorOr<Feed> decodeFeed(std::string_view body);
errors::ErrorOr<SiteAnswer> decodeSiteAnswer(std::string_view body);

}  // namespace sorvo::update
