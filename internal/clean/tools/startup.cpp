#include "internal/clean/tools/startup.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "internal/clean/engine.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using json = nlohmann::ordered_json;

// A switch and a removal never interleave, whatever system they act on.
std::mutex startupMu;

void putText(json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

}  // namespace

std::vector<StartupGroup> localGroups(const std::vector<StartupGroup>& table) {
  std::vector<StartupGroup> groups;
  for (const StartupGroup& g : table)
    groups.push_back({.Kind = g.Kind,
                      .Title = i18n::T(g.Title),
                      .Desc = i18n::T(g.Desc),
                      .Hint = g.Hint.empty() ? std::string() : i18n::T(g.Hint)});
  return groups;
}

void orderStartup(StartupReport& report, std::initializer_list<std::string_view> kinds) {
  auto rank = [&kinds](const StartupItem& it) {
    return std::find(kinds.begin(), kinds.end(), it.Kind) - kinds.begin();
  };
  std::stable_sort(report.Items.begin(), report.Items.end(), [&](const StartupItem& a, const StartupItem& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    const bool aBroken = a.Status == "broken", bBroken = b.Status == "broken";
    if (aBroken != bBroken) return aBroken;
    return lowerCase(a.Name) < lowerCase(b.Name);
  });
  report.Broken = 0;
  for (size_t i = 0; i < report.Items.size(); ++i) {
    report.Items[i].ID = "startup/" + std::to_string(i);
    if (report.Items[i].Selectable) ++report.Broken;
  }
}

StartupItem* findStartupItem(StartupReport& report, const std::string& id) {
  for (StartupItem& it : report.Items)
    if (it.ID == id) return &it;
  return nullptr;
}

void to_json(json& j, const StartupItem& it) {
  j = json{{"id", it.ID}, {"name", it.Name}, {"kind", it.Kind}};
  putText(j, "label", it.Label);
  j["path"] = it.Path;
  putText(j, "program", it.Program);
  putText(j, "when", it.When);
  j["status"] = it.Status;
  j["admin"] = it.Admin;
  j["selectable"] = it.Selectable;
  j["toggle"] = it.Toggle;
  j["on"] = it.On;
  j["checked"] = it.Checked;
  putText(j, "note", it.Note);
  j["exists"] = it.Exists;
  putText(j, "reveal", it.Reveal);
}

void to_json(json& j, const StartupGroup& g) {
  j = json{{"kind", g.Kind}, {"title", g.Title}, {"desc", g.Desc}};
  putText(j, "hint", g.Hint);
}

void to_json(json& j, const StartupReport& r) {
  j = json{{"id", r.ID}, {"groups", json::array()}, {"items", json::array()}, {"broken", r.Broken},
           {"loginRead", r.LoginRead}};
  for (const StartupGroup& g : r.Groups) j["groups"].push_back(g);
  for (const StartupItem& it : r.Items) j["items"].push_back(it);
}

void to_json(json& j, const ToggleResult& r) {
  j = json::object();
  if (r.Item) j["item"] = *r.Item;
  putText(j, "reason", r.Reason);
}

void to_json(json& j, const StartupResult& r) {
  j = json{{"removed", json::array()}, {"failed", json::array()}};
  for (const std::string& name : r.Removed) j["removed"].push_back(name);
  for (const Skip& s : r.Failed) j["failed"].push_back(s);
  putText(j, "reason", r.Reason);
  putText(j, "backupDir", r.BackupDir);
}

StartupReport Engine::ScanStartup(bool login) {
  if (Startup) return Startup->Scan(*this, login);
  // FIXME: the macOS and Windows startup scans come with their tools.
  return StartupReport{.ID = newReportID()};
}

ToggleResult Engine::SetStartup(StartupReport& report, const std::string& id, bool on) {
  std::lock_guard lock(startupMu);
  if (Startup) return Startup->Set(*this, report, id, on);
  // FIXME: the macOS and Windows switches come with their tools.
  return ToggleResult{.Reason = "changed"};
}

StartupResult Engine::RemoveStartup(const StartupReport& report, const std::vector<std::string>& ids) {
  std::lock_guard lock(startupMu);
  if (Startup) return Startup->Remove(*this, report, ids);
  // FIXME: the macOS and Windows removals come with their tools.
  return StartupResult{};
}

}  // namespace sorvo::clean
