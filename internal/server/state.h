#pragma once
// The answer of /api/state, and the records it carries stored together with
// their JSON text. The page polls the state several times a second; a report
// of many thousand items is serialised once, when it is stored, and every
// answer sends those bytes instead of walking the report again.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/clean/model.h"
#include "internal/clean/tools/security.h"
#include "internal/server/http.h"

namespace sorvo::server {

// A record the server keeps, with its JSON text made when it was stored.
// Both are replaced whole, never changed in place, so the text cannot drift
// from the record, and a copy taken under the server's lock stays valid
// without it.
template <class T>
struct Stored {
  std::shared_ptr<const T> value;
  http::SharedText text;

  explicit operator bool() const { return value != nullptr; }
  const T* operator->() const { return value.get(); }
  const T& operator*() const { return *value; }
};

template <class T>
Stored<T> store(T record) {
  auto value = std::make_shared<const T>(std::move(record));
  auto text = std::make_shared<const std::string>(clean::jsonText(*value));
  return {std::move(value), std::move(text)};
}

// The background removal of security programs, as the state shows it.
struct SecJob {
  bool Running = false;
  int64_t Report = 0;  // the security report acted on
  clean::SecProgress Progress{};
  std::optional<clean::SecResult> Result{};
};

void to_json(nlohmann::ordered_json& j, const SecJob& job);

// What /api/state tells, as copied under the server's lock.
struct State {
  std::string phase{};
  clean::Progress progress{};
  http::SharedText report{};  // the stored report's text while it is shown, else absent
  http::SharedText result{};  // the stored clean result's text while it is shown, else absent
  std::string version{};
  std::string os{};
  std::vector<std::string> rules{};  // translated rule names, in rule order
  bool autoScan = false;
  bool canRestart = false;
  SecJob sec{};
  bool admin = false;
  bool heartbeat = false;
};

// Writes the state answer into res: the small members made now, the stored
// texts as they are.
void writeState(const State& state, http::Response& res);

}  // namespace sorvo::server
