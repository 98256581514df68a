#include "internal/server/state.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvo::server {
namespace {

using json = nlohmann::ordered_json;

// A report with what makes serialising it tricky: a name that is not UTF-8,
// quotes and control characters, a registry target and a virtual one.
clean::Report awkwardReport() {
  clean::Item bytes{.ID = "app-cache/1", .Name = "Caf\xc3\xa9 \"q\"\t", .Detail = "~/.cache/\xff\xfe", .Size = 4096};
  bytes.Paths = {clean::Target{.Path = "/home/u/.cache/\xff\xfe", .Size = 4096}};
  clean::Item reg{.ID = "reg/1", .Name = "key", .Note = "n", .Checked = true, .Kind = "registry"};
  reg.Paths = {clean::Target{.Path = "HKCU\\Software\\X", .Reg = clean::RegRef{"HKCU", "Software\\X", "", true}},
               clean::Target{.Path = "휴지통", .Virtual = true}};
  clean::Category cat{.ID = "app-cache", .Name = "앱 캐시", .Action = clean::Action::Delete, .Items = {bytes, reg}, .Size = 4096};
  return clean::Report{.ID = 7, .Categories = {cat}, .Total = 4096, .FullDisk = true, .TookMS = 12};
}

clean::Result someResult() {
  clean::Result r{.Deleted = 4096, .TookMS = 3, .Reason = "cancelled"};
  r.Cats = {clean::Done{.CatID = "app-cache", .Name = "앱 캐시", .Action = clean::Action::Delete, .Bytes = 4096, .Items = 1}};
  r.Skipped = {clean::Skip{.Name = "key", .Path = "/x\xff", .Reason = "보호됨"}};
  return r;
}

std::string bodyOf(const http::Response& res) {
  std::string all;
  for (const http::SharedText& piece : res.body) all += *piece;
  return all;
}

// The state as one object serialised afresh from the records themselves:
// what the stored texts must never drift from.
std::string freshState(const State& s, const clean::Report* report, const clean::Result* result) {
  json j;
  j["phase"] = s.phase;
  j["progress"] = s.progress;
  if (report) j["report"] = *report;
  if (result) j["result"] = *result;
  j["version"] = s.version;
  j["os"] = s.os;
  j["rules"] = s.rules;
  j["autoScan"] = s.autoScan;
  j["canRestart"] = s.canRestart;
  j["sec"] = json{{"running", false},
                  {"report", 0},
                  {"progress", json{{"phase", ""}, {"step", 0}, {"total", 0}, {"label", ""}}}};
  j["admin"] = s.admin;
  j["heartbeat"] = s.heartbeat;
  return clean::jsonText(j) + "\n";
}

TEST(State, StoredRecordsAreSentAsAFreshSerialisationWouldBe) {
  const Stored<clean::Report> report = store(awkwardReport());
  const Stored<clean::Result> result = store(someResult());
  EXPECT_EQ(*report.text, clean::jsonText(*report.value));

  struct Case {
    const char* name;
    State state;
    const clean::Report* report;
    const clean::Result* result;
  };
  const Case cases[] = {
      {"idle, no rules", State{.phase = "idle", .version = "1", .os = "darwin", .autoScan = true}, nullptr, nullptr},
      {"scanning",
       State{.phase = "scanning", .progress = {2, 5, "앱 캐시"}, .version = "1", .os = "linux", .rules = {"a", "b"}},
       nullptr, nullptr},
      {"ready",
       State{.phase = "ready", .report = report.text, .version = "1", .os = "linux", .rules = {"a"}, .heartbeat = true},
       report.value.get(), nullptr},
      {"done",
       State{.phase = "done",
             .report = report.text,
             .result = result.text,
             .version = "2.1.3",
             .os = "windows",
             .canRestart = true,
             .admin = true},
       report.value.get(), result.value.get()},
  };
  for (const Case& c : cases) {
    http::Response res;
    res.write("left over from before");
    writeState(c.state, res);
    EXPECT_EQ(res.status, 200) << c.name;
    EXPECT_EQ(bodyOf(res), freshState(c.state, c.report, c.result)) << c.name;
  }
}

TEST(State, AStoredReportIsSentWithoutACopy) {
  const Stored<clean::Report> report = store(awkwardReport());
  http::Response res;
  writeState(State{.phase = "ready", .report = report.text}, res);
  int shared = 0;
  for (const http::SharedText& piece : res.body) shared += piece == report.text;
  EXPECT_EQ(shared, 1);
}

}  // namespace
}  // namespace sorvo::server
