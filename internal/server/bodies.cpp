#include "internal/server/bodies.h"

#include <type_traits>

#include <nlohmann/json.hpp>

namespace sorvo::server {

namespace {

using json = nlohmann::json;

// Parses a body no longer than limit as a JSON object; nothing when it is not.
std::optional<json> decodeBody(std::string_view body, size_t limit) {
  if (body.size() > limit) return std::nullopt;
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A member that must have the given JSON kind when present; absent means the
// zero value, as for any record the page sends.
template <class T>
bool member(const json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, int64_t>) {
    // Numbers past the signed range are no report ID, not a wrapped-round one.
    if (!it->is_number_integer()) return false;
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    out = it->get<int64_t>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
    out = it->get<std::string>();
  } else {
    if (!it->is_array()) return false;
    for (const auto& e : *it) {
      if (!e.is_string()) return false;
      out.push_back(e.get<std::string>());
    }
  }
  return true;
}

}  // namespace

std::optional<CleanReq> decodeCleanReq(std::string_view body, size_t limit) {
  auto j = decodeBody(body, limit);
  CleanReq r;
  if (!j || !member(*j, "report", r.report) || !member(*j, "ids", r.ids)) return std::nullopt;
  return r;
}

std::optional<PathReq> decodePathReq(std::string_view body, size_t limit) {
  auto j = decodeBody(body, limit);
  PathReq r;
  if (!j || !member(*j, "path", r.path) || !member(*j, "what", r.what)) return std::nullopt;
  return r;
}

std::optional<ToggleReq> decodeToggleReq(std::string_view body, size_t limit) {
  auto j = decodeBody(body, limit);
  ToggleReq r;
  if (!j || !member(*j, "report", r.report) || !member(*j, "id", r.id) || !member(*j, "on", r.on)) return std::nullopt;
  return r;
}

bool decodeLogin(std::string_view body, size_t limit) {
  bool login = false;
  auto j = decodeBody(body, limit);
  return j && member(*j, "login", login) && login;
}

}  // namespace sorvo::server
