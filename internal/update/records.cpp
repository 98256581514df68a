#include "internal/update/records.h"

#include <sstream>

#include <nlohmann/json.hpp>

namespace sorvo::update {

namespace {

using json = nlohmann::json;

errors::Error typeError(const json& v, std::string_view field, std::string_view want) {
  return errors::New("json: cannot unmarshal " + std::string(v.type_name()) + " into " + std::string(field) +
                     " of type " + std::string(want));
}

errors::Error read(const json& obj, const char* field, std::string& out) {
  auto it = obj.find(field);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_string()) return typeError(*it, field, "string");
  out = it->get<std::string>();
  return {};
}

errors::Error read(const json& obj, const char* field, int64_t& out) {
  auto it = obj.find(field);
  if (it == obj.end() || it->is_null()) return {};
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    return typeError(*it, field, "int64");
  if (!it->is_number_integer()) return typeError(*it, field, "int64");
  out = it->get<int64_t>();
  return {};
}

// The list member as objects, each decoded by one.
template <class T, class F>
errors::Error readList(const json& obj, const char* field, std::vector<T>& out, F one) {
  auto it = obj.find(field);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_array()) return typeError(*it, field, "list");
  for (const json& e : *it) {
    T v{};
    if (!e.is_null()) {
      if (!e.is_object()) return typeError(e, field, "object");
      SORVO_TRY(one(e, v));
    }
    out.push_back(std::move(v));
  }
  return {};
}

// The first JSON value of body; it must be an object or null.
errors::ErrorOr<json> firstValue(std::string_view body) {
  std::istringstream in{std::string(body)};
  json v;
  try {
    in >> v;
  } catch (const json::exception& e) {
    return errors::Fail(errors::New(e.what()));
  }
  if (v.is_null()) return json::object();
  if (!v.is_object()) return errors::Fail(typeError(v, "answer", "object"));
  return v;
}

}  // namespace

errors::ErrorOr<Feed> decodeFeed(std::string_view body) {
  SORVO_TRY_ASSIGN(const auto v, firstValue(body));
  Feed f;
  errors::Error err = read(v, "app", f.App);
  if (!err) err = read(v, "version", f.Version);
  if (!err) err = read(v, "notes", f.Notes);
  if (!err) err = readList(v, "files", f.Files, [](const json& o, FeedFile& ff) -> errors::Error {
    SORVO_TRY(read(o, "os", ff.OS));
    SORVO_TRY(read(o, "arch", ff.Arch));
    SORVO_TRY(read(o, "file", ff.File));
    SORVO_TRY(read(o, "size", ff.Size));
    return read(o, "sha256", ff.SHA256);
  });
  if (err) return errors::Fail(err);
  return f;
}

errors::ErrorOr<SiteAnswer> decodeSiteAnswer(std::string_view body) {
  SORVO_TRY_ASSIGN(const auto v, firstValue(body));
  SiteAnswer a;
  errors::Error err = read(v, "latest", a.Latest);
  if (!err) err = read(v, "url", a.URL);
  if (!err) err = readList(v, "downloads", a.Downloads, [](const json& o, File& f) -> errors::Error {
    SORVO_TRY(read(o, "os", f.OS));
    SORVO_TRY(read(o, "name", f.Name));
    SORVO_TRY(read(o, "url", f.URL));
    return read(o, "bytes", f.Bytes);
  });
  if (err) return errors::Fail(err);
  return a;
}

}  // namespace sorvo::update
