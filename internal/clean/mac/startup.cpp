// The macOS startup-items tool. Background items are read from the
// background-task database only when the user asks (the read prompts for a
// password) and kept for the engine's life; launchd jobs are read from their
// folders on every scan. Only jobs whose program is gone are ever removed.

#include "internal/clean/mac/startup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "internal/clean/engine.h"
#include "internal/clean/friendly.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/mac/launch_files.h"
#include "internal/clean/mac/mac_ops.h"
#include "internal/clean/text.h"
#include "internal/clean/tools/startup.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

const std::vector<StartupGroup>& macGroups() {
  static const std::vector<StartupGroup> groups{
      {.Kind = "login",
       .Title = i18n::Key("로그인 항목"),
       .Desc = i18n::Key("로그인할 때 열리는 앱과 앱이 관리하는 백그라운드 항목입니다.")},
      {.Kind = "agent",
       .Title = i18n::Key("현재 사용자 자동 실행"),
       .Desc = i18n::Key("이 사용자가 로그인하면 실행됩니다. (~/Library/LaunchAgents)"),
       .Hint = i18n::Key(
           "정상 항목을 삭제하려면 오른쪽 폴더 단추를 클릭하여 Finder를 연 후 해당 파일을 휴지통으로 이동하세요.")},
      {.Kind = "global",
       .Title = i18n::Key("모든 사용자 자동 실행"),
       .Desc = i18n::Key("모든 사용자가 로그인하면 실행됩니다. (/Library/LaunchAgents)")},
      {.Kind = "daemon",
       .Title = i18n::Key("시스템 서비스"),
       .Desc = i18n::Key("Mac을 켜면 관리자 권한으로 실행됩니다. (/Library/LaunchDaemons)")},
  };
  return groups;
}

// Names the database gives items that are only the interpreter running a
// script, which tell the user nothing.
bool genericName(std::string_view name) {
  static constexpr std::string_view generic[] = {"zsh",  "bash", "sh",        "python3",
                                                 "perl", "ruby", "osascript", "(null)"};
  return name.empty() || std::find(std::begin(generic), std::end(generic), name) != std::end(generic);
}

// The launchd domain a job of kind lives in, as LaunchInfo holds it and as
// SetLaunch names it.
bool systemDomain(std::string_view kind) { return kind == "daemon"; }

const LaunchState& stateOf(const LaunchInfo& info, std::string_view kind, const std::string& label) {
  static const LaunchState none{};
  const auto& states = systemDomain(kind) ? info.System : info.User;
  auto it = states.find(label);
  return it == states.end() ? none : it->second;
}

// The background items as the scan looks them up.
struct btmIndex {
  std::map<std::string, const BTMItem*> byID;      // every item by Identifier, the first one kept
  std::map<std::string, const BTMItem*> byLegacy;  // "legacy..." items by their label

  explicit btmIndex(const std::vector<BTMItem>& items) {
    for (const BTMItem& b : items) {
      byID.emplace(b.Identifier, &b);
      if (b.Type.starts_with("legacy")) byLegacy.emplace(b.Label(), &b);
    }
  }
  const BTMItem* parent(const BTMItem& b) const {
    if (b.Parent.empty()) return nullptr;
    auto it = byID.find(b.Parent);
    return it == byID.end() ? nullptr : it->second;
  }
  const BTMItem* legacy(const std::string& label) const {
    auto it = byLegacy.find(label);
    return it == byLegacy.end() ? nullptr : it->second;
  }
};

std::optional<StartupItem> backgroundItem(const BTMItem& b, const btmIndex& index, const Running& running,
                                          std::vector<std::string>& usedPaths) {
  std::string kind;
  if (b.Type == "agent" || b.Type == "daemon")
    kind = b.Type;
  else if (b.Type == "login item")
    kind = "login";
  else
    return std::nullopt;
  if (isAppleName(lowerCase(b.BundleID)) || isAppleName(lowerCase(b.Label()))) return std::nullopt;
  const BTMItem* parent = index.parent(b);
  std::string path = b.Path;
  if (!path.empty() && !path.starts_with('/')) {
    if (!parent || !parent->Path.starts_with('/')) return std::nullopt;
    path = joinPath({parent->Path, path});
  }
  if (path.empty() || std::find(usedPaths.begin(), usedPaths.end(), path) != usedPaths.end()) return std::nullopt;
  usedPaths.push_back(path);

  const bool login = kind == "login";
  StartupItem it{.Kind = kind,
                 .Label = login ? b.BundleID : b.Label(),
                 .Path = path,
                 .Program = login ? std::string() : b.Exec,
                 .When = login ? i18n::T("로그인 시 열기") : i18n::T("앱이 관리"),
                 .Status = "on",
                 .Exists = isPresent(path)};
  if (!genericName(b.Name))
    it.Name = b.Name;
  else if (parent && !genericName(parent->Name))
    it.Name = parent->Name;
  else
    it.Name = friendly(it.Label);
  if (!it.Exists) {
    it.Status = "broken";
    it.Note = i18n::T("앱이 없습니다. 시스템 설정의 로그인 항목에서 삭제하세요.");
  } else if (login) {
    it.Status = !b.Enabled ? "off" : !running.Uses(b.BundleID).empty() ? "running" : "on";
  } else {
    it.Status = b.Allowed ? "on" : "off";
  }
  return it;
}

std::string launchName(const launchEntry& e, const BTMItem* legacy) {
  if (legacy && !genericName(legacy->Name)) return legacy->Name;
  if (std::string app = appNameOf(e.program); !app.empty()) return app;
  if (e.conf)
    if (const auto* assoc = plist::Get<plist::Array>(*e.conf, "AssociatedBundleIdentifiers"); assoc && !assoc->empty())
      if (const std::string* id = assoc->front().As<std::string>(); id && !id->empty()) return friendly(*id);
  return friendly(e.label);
}

void applyStatus(StartupItem& it, const LaunchState& state) {
  launchVerdict v = launchStatus(it.Kind, state, it.btmOff, it.plistOff);
  it.Status = std::move(v.status);
  it.Note = std::move(v.note);
  it.On = it.Status != "off";
}

StartupItem launchItem(const launchEntry& e, const startupDir& dir, const btmIndex& index, const LaunchInfo& info) {
  const BTMItem* legacy = index.legacy(e.label);
  StartupItem it{.Name = launchName(e, legacy),
                 .Kind = dir.kind,
                 .Label = e.label,
                 .Path = e.path,
                 .Program = e.program,
                 .When = whenText(e.conf ? &*e.conf : nullptr, dir.kind),
                 .Status = "on",
                 .Admin = dir.admin,
                 .Exists = true};
  if (e.conf)
    if (const bool* off = plist::Get<bool>(*e.conf, "Disabled")) it.plistOff = *off;
  it.btmOff = legacy && !legacy->Allowed;
  if (e.broken) {
    it.Status = "broken";
    it.Selectable = it.Checked = true;
    it.Note = e.link ? i18n::T("설정 파일의 원본이 없습니다.")
                     : i18n::T("실행할 파일이 없습니다. 삭제된 프로그램의 항목입니다.");
  } else if (e.empty) {
    it.Status = "empty";
    it.When.clear();
  } else {
    applyStatus(it, stateOf(info, dir.kind, e.label));
    it.Toggle = launchLabelOK(e.label);
  }
  return it;
}

class macStartup final : public StartupTool {
 public:
  StartupReport Scan(Engine& eng, bool login) override {
    MacOps* mac = macOps(eng.Sys.get());
    auto launch = std::async(std::launch::async, [mac] { return mac ? mac->LaunchStatus() : LaunchInfo{}; });
    const Running running = eng.Sys->Running();
    std::vector<BTMItem> btm;
    bool read = false;
    {
      std::optional<std::vector<BTMItem>> fresh;
      if (login && mac) fresh = mac->BackgroundItems();
      std::lock_guard lock(mu);
      if (fresh) {
        cache = std::move(*fresh);
        everRead = true;
      }
      btm = cache;
      read = everRead;
    }
    const LaunchInfo info = launch.get();
    const btmIndex index(btm);

    StartupReport report{.Groups = localGroups(macGroups()), .LoginRead = read};
    std::vector<std::string> usedPaths;
    for (const BTMItem& b : btm)
      if (auto it = backgroundItem(b, index, running, usedPaths)) report.Items.push_back(std::move(*it));
    for (const startupDir& dir : startupDirs(eng.Env))
      for (const launchEntry& e : launchEntries(dir.path)) report.Items.push_back(launchItem(e, dir, index, info));

    orderStartup(report, {"login", "agent", "global", "daemon"});
    report.ID = eng.newReportID();
    return report;
  }

  ToggleResult Set(Engine& eng, StartupReport& report, const std::string& id, bool on) override {
    StartupItem* item = findStartupItem(report, id);
    MacOps* mac = macOps(eng.Sys.get());
    if (!item || !item->Toggle || !mac) return {.Reason = "changed"};
    // The job is looked at again: the label and path that reach launchctl
    // are the ones on disk now, never only what the page was shown.
    auto dir = startupDirOf(item->Path, eng.Env);
    auto entry = readLaunch(item->Path);
    if (!dir || dir->kind != item->Kind || !entry || entry->label != item->Label || entry->broken || entry->empty ||
        !launchLabelOK(entry->label))
      return {.Reason = "changed"};
    const std::string domain = systemDomain(item->Kind) ? "system" : "gui";
    if (errors::Error err = mac->SetLaunch(domain, entry->label, entry->path, on))
      return {.Item = *item, .Reason = errors::Is(err, errCancelled) ? "cancelled" : "failed"};
    applyStatus(*item, stateOf(mac->LaunchStatus(), item->Kind, item->Label));
    return {.Item = *item, .Reason = on && item->btmOff ? "settings" : ""};
  }

  StartupResult Remove(Engine& eng, const StartupReport& report, const std::vector<std::string>& ids) override {
    StartupResult result;
    MacOps* mac = macOps(eng.Sys.get());
    std::vector<const StartupItem*> picks;
    for (const StartupItem& it : report.Items) {
      if (!it.Selectable || std::find(ids.begin(), ids.end(), it.ID) == ids.end()) continue;
      auto check = checkStartup(eng.Env, it.Path);
      if (!check) {
        result.Failed.push_back({it.Name, it.Path, reason(check.error())});
        continue;
      }
      if (check->admin) {
        picks.push_back(&it);
        continue;
      }
      auto held = eng.Guard.Hold(it.Path);
      errors::Error err = held ? eng.Sys->Trash(*held) : held.error();
      if (err) {
        result.Failed.push_back({it.Name, it.Path, reason(err)});
        continue;
      }
      // Only a label launchctl takes as a plain name is unloaded.
      if (mac && launchLabelOK(check->label)) mac->Bootout(check->label);
      result.Removed.push_back(it.Name);
    }
    if (picks.empty()) return result;
    std::vector<std::string> paths;
    for (const StartupItem* it : picks) paths.push_back(it->Path);
    const errors::Error err = mac ? mac->FinderTrash(paths) : errors::Error(errFinder);
    const std::string why = finderReason(err, result);
    for (const StartupItem* it : picks) {
      if (!isPresent(it->Path))
        result.Removed.push_back(it->Name);
      else
        result.Failed.push_back({it->Name, it->Path, why});
    }
    return result;
  }

 private:
  std::mutex mu;                // guards cache and everRead
  std::vector<BTMItem> cache;   // the last list read successfully
  bool everRead = false;        // a read has succeeded
};

// Whole seconds of a StartInterval, or 0 when it is no positive number.
int64_t intervalSeconds(const plist::Value& v) {
  if (const int64_t* n = v.As<int64_t>()) return *n > 0 ? *n : 0;
  if (const double* d = v.As<double>())
    if (std::isfinite(*d) && *d >= 1 && *d < 9.2e18) return static_cast<int64_t>(*d);
  return 0;
}

}  // namespace

std::shared_ptr<StartupTool> macStartupTool() { return std::make_shared<macStartup>(); }

std::string whenText(const plist::Dictionary* conf, std::string_view kind) {
  if (!conf) return {};
  if (auto it = conf->find("KeepAlive"); it != conf->end()) {
    const bool* flag = it->second.As<bool>();
    if (!flag || *flag) return i18n::T("항상 실행");
  }
  std::vector<std::string> parts;
  if (const bool* atLoad = plist::Get<bool>(*conf, "RunAtLoad"); atLoad && *atLoad)
    parts.push_back(kind == "daemon" ? i18n::T("시작 시") : i18n::T("로그인 시"));
  if (auto it = conf->find("StartInterval"); it != conf->end())
    if (const int64_t s = intervalSeconds(it->second); s > 0) {
      if (s >= 3600 && s % 3600 == 0)
        parts.push_back(i18n::T("{0}시간마다", s / 3600));
      else if (s < 60)
        parts.push_back(i18n::T("{0}초마다", s));
      else
        parts.push_back(i18n::T("{0}분마다", s / 60));
    }
  if (conf->contains("StartCalendarInterval")) parts.push_back(i18n::T("예약 시간에"));
  if (parts.empty()) return i18n::T("필요 시 실행");
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : ", ") + p;
  return i18n::T("{0} 실행", joined);
}

launchVerdict launchStatus(std::string_view kind, const LaunchState& state, bool btmOff, bool plistOff) {
  bool off = state.Disabled || btmOff;
  if (!off && plistOff && !state.Loaded) off = !state.Enabled;
  if (!off) return {state.PID > 0 ? "running" : "on", ""};
  if (state.PID > 0)
    return {"off", kind == "daemon" ? i18n::T("실행 중입니다. Mac을 다시 시작하면 실행되지 않습니다.")
                                    : i18n::T("실행 중입니다. 다음 로그인부터 실행되지 않습니다.")};
  if (btmOff && !state.Disabled) return {"off", i18n::T("시스템 설정의 로그인 항목에서 백그라운드 실행이 꺼져 있습니다.")};
  return {"off", ""};
}

std::string appNameOf(const std::string& path) {
  static std::shared_mutex cacheMu;
  static std::map<std::string, std::string> names;  // bundle path -> name
  const size_t at = path.find(".app/");
  if (at == std::string::npos) return {};
  const std::string bundle = path.substr(0, at + 4);
  {
    std::shared_lock lock(cacheMu);
    if (auto it = names.find(bundle); it != names.end()) return it->second;
  }
  struct stat st {};
  if (::stat(bundle.c_str(), &st) != 0) return {};
  std::string name;
  if (auto info = plist::Dict(joinPath({bundle, "Contents/Info.plist"}))) {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
      if (const std::string* v = plist::Get<std::string>(*info, key); v && !v->empty()) {
        name = *v;
        break;
      }
  }
  if (name.empty()) {
    name = baseName(bundle);
    name.resize(name.size() - 4);
  }
  std::unique_lock lock(cacheMu);
  return names.emplace(bundle, std::move(name)).first->second;
}

}  // namespace sorvo::clean
