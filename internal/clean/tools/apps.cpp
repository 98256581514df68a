#include "internal/clean/tools/apps.h"

#include <nlohmann/json.hpp>

#include "internal/clean/engine.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using json = nlohmann::ordered_json;

void putText(json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

}  // namespace

void numberApps(AppReport& report) {
  report.Total = 0;
  for (size_t i = 0; i < report.Apps.size(); ++i) {
    report.Apps[i].ID = "app/" + std::to_string(i);
    report.Total += report.Apps[i].Size;
  }
}

AppReport Engine::ScanApps() {
  if (Apps) return Apps->Scan(*this);
  // Only Linux has no variant: its desktops ship no removable app set.
  return AppReport{.ID = newReportID(), .Empty = i18n::T("Linux에서는 지원하지 않습니다.")};
}

AppResult Engine::RemoveApps(const AppReport& report, const std::vector<std::string>& ids) {
  return Apps ? Apps->Remove(*this, report, ids) : AppResult{};
}

std::string Engine::AppIcon(const AppReport* report, const std::string& id) {
  return Apps && report ? Apps->Icon(*this, *report, id) : std::string();
}

void to_json(json& j, const BuiltinApp& a) {
  j = json{{"id", a.ID},         {"name", a.Name},         {"bundleId", a.BundleID},
           {"path", a.Path},     {"size", a.Size},         {"lastUsed", a.LastUsed},
           {"unused", a.Unused}, {"running", a.Running},   {"checked", a.Checked}};
  putText(j, "note", a.Note);
  j["extras"] = json::array();
  for (const Target& t : a.Extras) j["extras"].push_back(t);
  if (a.NoUsage) j["noUsage"] = true;
}

void to_json(json& j, const AppReport& r) {
  j = json{{"id", r.ID}, {"apps", json::array()}, {"protected", r.Protected}, {"total", r.Total}};
  for (const BuiltinApp& a : r.Apps) j["apps"].push_back(a);
  if (!r.Notes.empty()) j["notes"] = r.Notes;
  putText(j, "empty", r.Empty);
}

void to_json(json& j, const AppResult& r) {
  j = json{{"removed", r.Removed}, {"bytes", r.Bytes}, {"failed", json::array()}};
  for (const Skip& s : r.Failed) j["failed"].push_back(s);
  putText(j, "reason", r.Reason);
  putText(j, "note", r.Note);
  putText(j, "backupDir", r.BackupDir);
}

}  // namespace sorvo::clean
