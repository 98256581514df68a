#include "internal/clean/tools/uninstall.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "internal/clean/engine.h"
#include "internal/clean/tools/trash_held.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using json = nlohmann::ordered_json;

// Two removals never interleave, whichever engine they run on.
std::mutex uninstallMu;

}  // namespace

UninstallReport Engine::ScanUninstall() {
  UninstallReport r;
  if (isLinux())
    r.Empty = i18n::T("Linux에서는 지원하지 않습니다.");
  else if (Uninstall)
    r.Apps = Uninstall->Scan(*this);
  std::stable_sort(r.Apps.begin(), r.Apps.end(), [](const UApp& a, const UApp& b) { return a.Size > b.Size; });
  for (size_t i = 0; i < r.Apps.size(); ++i) {
    r.Apps[i].ID = "u/" + std::to_string(i);
    r.Total += r.Apps[i].Size;
  }
  r.ID = newReportID();
  return r;
}

UninstallResult Engine::RemoveUninstall(const UninstallReport& report, const std::vector<std::string>& ids) {
  std::lock_guard lock(uninstallMu);
  UninstallResult result;
  if (!Uninstall || isLinux()) return result;
  const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  std::vector<const UApp*> chosen;
  for (const UApp& app : report.Apps)
    if (wanted.contains(app.ID)) chosen.push_back(&app);
  Uninstall->Remove(*this, chosen, result);
  return result;
}

std::string Engine::UninstallIcon(const UninstallReport& report, const std::string& id) {
  if (!Uninstall) return {};
  for (const UApp& app : report.Apps)
    if (app.ID == id) return Uninstall->Icon(*this, app);
  return {};
}

void trashLeftovers(Engine& eng, const UApp& app, const std::vector<Target>& targets,
                    const std::function<bool(const std::string& path)>& mayGo, UninstallResult& result) {
  int failures = 0;
  for (const Target& t : targets) {
    struct stat st {};
    if (::lstat(t.Path.c_str(), &st) != 0) continue;  // gone meanwhile: nothing to tell
    if (!mayGo(t.Path)) {
      ++failures;
      continue;
    }
    auto held = eng.Guard.Hold(t.Path);
    auto freed = held ? trashHeld(*eng.Sys, *held, t.Size) : errors::Fail(held.error());
    if (!freed) {
      ++failures;
      continue;
    }
    result.Bytes += *freed;
  }
  result.Removed.push_back(app.Name);
  if (failures > 0)
    result.Failed.push_back(Skip{.Name = app.Name, .Reason = i18n::T("잔여 파일 {0}개 이동 실패", failures)});
}

void to_json(json& j, const UApp& a) {
  j = json{{"id", a.ID}, {"name", a.Name}, {"bundleId", a.BundleID}, {"path", a.Path}};
  if (!a.Vendor.empty()) j["vendor"] = a.Vendor;
  j["appSize"] = a.AppSize;
  j["leftSize"] = a.LeftSize;
  j["size"] = a.Size;
  j["leftovers"] = json::array();
  for (const Target& t : a.Leftovers) j["leftovers"].push_back(json{{"path", t.Path}, {"size", t.Size}});
  j["lastUsed"] = a.LastUsed;
  if (a.NoUsage) j["noUsage"] = true;
  j["running"] = a.Running;
  if (!a.Note.empty()) j["note"] = a.Note;
}

void to_json(json& j, const UninstallReport& r) {
  j = json{{"id", r.ID}, {"apps", json::array()}};
  for (const UApp& a : r.Apps) j["apps"].push_back(a);
  j["total"] = r.Total;
  if (!r.Empty.empty()) j["empty"] = r.Empty;
}

void to_json(json& j, const UninstallResult& r) {
  j = json{{"removed", r.Removed}, {"bytes", r.Bytes}, {"failed", json::array()}};
  for (const Skip& s : r.Failed) j["failed"].push_back(s);
  if (!r.Reason.empty()) j["reason"] = r.Reason;
}

}  // namespace sorvo::clean
