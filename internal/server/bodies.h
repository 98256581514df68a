#pragma once
// The JSON bodies the page posts to the API. Each is one JSON object of a
// known size limit whose members, when present, have their record's types;
// anything else is no body of that kind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvo::server {

// A removal's choice: the report acted on and the chosen item IDs.
struct CleanReq {
  int64_t report = 0;
  std::vector<std::string> ids;
};

// A path to show in the file manager, or a fixed place to open.
struct PathReq {
  std::string path, what;
};

// A startup item to switch on or off.
struct ToggleReq {
  int64_t report = 0;
  std::string id;
  bool on = false;
};

// Each decodes a body of at most limit bytes; nothing when it is too long,
// not a JSON object, or a member has another type. Absent and null members
// keep their zero values.
std::optional<CleanReq> decodeCleanReq(std::string_view body, size_t limit);
std::optional<PathReq> decodePathReq(std::string_view body, size_t limit);
std::optional<ToggleReq> decodeToggleReq(std::string_view body, size_t limit);

// The startup scan's "login" member; false for a missing or bad body.
bool decodeLogin(std::string_view body, size_t limit);

}  // namespace sorvo::server
