#include "internal/server/state.h"

#include <string_view>

namespace sorvo::server {

namespace {

using json = nlohmann::ordered_json;

// A JSON object written member by member into an answer's body, in the
// bytes a whole-object dump would give: members made now are gathered into
// one piece, stored texts go in as pieces of their own.
class ObjectWriter {
 public:
  explicit ObjectWriter(http::Response& res) : res_(res) {}

  void member(std::string_view key, const json& value) {
    name(key);
    open_ += clean::jsonText(value);
  }
  void member(std::string_view key, http::SharedText text) {
    name(key);
    flush();
    res_.append(std::move(text));
  }
  // Ends the object and the answer's line.
  void close() {
    open_ += "}\n";
    flush();
  }

 private:
  // The keys are this file's own plain names: nothing in them to escape.
  void name(std::string_view key) {
    if (!first_) open_ += ',';
    first_ = false;
    open_ += '"';
    open_ += key;
    open_ += "\":";
  }
  void flush() {
    res_.append(std::make_shared<const std::string>(std::move(open_)));
    open_.clear();
  }

  http::Response& res_;
  std::string open_ = "{";
  bool first_ = true;
};

}  // namespace

void to_json(json& j, const SecJob& job) {
  j = json{{"running", job.Running}, {"report", job.Report}, {"progress", job.Progress}};
  if (job.Result) j["result"] = *job.Result;
}

void writeState(const State& s, http::Response& res) {
  res.status = 200;
  res.body.clear();
  res.set("Content-Type", "application/json; charset=utf-8");
  ObjectWriter out(res);
  out.member("phase", s.phase);
  out.member("progress", s.progress);
  if (s.report) out.member("report", s.report);
  if (s.result) out.member("result", s.result);
  out.member("version", s.version);
  out.member("os", s.os);
  out.member("rules", s.rules);
  out.member("autoScan", s.autoScan);
  out.member("canRestart", s.canRestart);
  out.member("sec", json(s.sec));
  out.member("admin", s.admin);
  out.member("heartbeat", s.heartbeat);
  out.close();
}

}  // namespace sorvo::server
