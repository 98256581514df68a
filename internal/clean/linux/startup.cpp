// The Linux startup-items tool: autostart desktop entries of the user
// (~/.config/autostart) and of the system (/etc/xdg/autostart). A system
// entry is switched for this user only, through a file of the same name in
// the user's folder; only broken user entries are ever removed.

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "internal/clean/linux/startup.h"

#include "internal/clean/fs/held.h"
#include "internal/clean/linux/desktop.h"
#include "internal/clean/linux/rules.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/system.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

const std::vector<StartupGroup>& linGroups() {
  static const std::vector<StartupGroup> groups{
      {.Kind = "autostart-user",
       .Title = i18n::Key("현재 사용자 자동 실행"),
       .Desc = i18n::Key("이 사용자가 로그인하면 실행됩니다. (~/.config/autostart)"),
       .Hint = i18n::Key("정상 항목을 삭제하려면 오른쪽 폴더 단추를 클릭하여 파일 관리자를 연 후 해당 파일을 휴지통으로 "
                         "이동하세요.")},
      {.Kind = "autostart-all",
       .Title = i18n::Key("모든 사용자 자동 실행"),
       .Desc = i18n::Key("모든 사용자가 로그인하면 실행됩니다. 이 화면에서 끄면 현재 사용자에게만 적용됩니다. "
                         "(/etc/xdg/autostart)")},
  };
  return groups;
}

std::map<std::string, std::string> byBaseName(const std::vector<std::string>& files) {
  std::map<std::string, std::string> index;
  for (const std::string& f : files) index.emplace(baseName(f), f);  // the first folder's file wins
  return index;
}

bool present(const std::string& path, bool followLink) {
  struct stat st {};
  return (followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
}

// The desktop starts a system entry's override in place of the system file,
// never merged with it, so an override counts, as what the desktop reads
// and as a source to edit, only when it holds on its own what the system
// entry needs to start. One that only hides the entry (a lone Hidden=true,
// say) would, switched on, start nothing.
bool standsAlone(const desktopEntry& over, const desktopEntry& system) {
  if (!over.hasEntry || !over.isApplication()) return false;
  for (const std::string key : {"Type", "Name", "Exec"})
    if (!system.get(key).empty() && over.get(key).empty()) return false;
  return true;
}

}  // namespace

std::function<errors::Error()> desktopStillBroken(const std::string& path, const Env& env) {
  return [path, env]() -> errors::Error {
    desktopEntry entry = readDesktop(path);
    if (entry.hasEntry && entry.brokenIn(env)) return {};
    return errChanged;
  };
}

std::optional<StartupItem> linStartItem(const Engine& eng, const linStartRef& ref, const clean::Running& running) {
  desktopEntry entry = readDesktop(ref.file);
  if (!entry.hasEntry || !entry.isApplication()) return std::nullopt;
  // The desktop reads an override in place of the system file: what it says
  // is the whole entry, and one that cannot stand alone starts nothing.
  bool startsNothing = false;
  if (!ref.override.empty()) {
    desktopEntry over = readDesktop(ref.override);
    if (standsAlone(over, entry))
      entry = std::move(over);
    else
      startsNothing = over.hasEntry;
  }
  const std::string exec = entry.get("Exec");
  const std::string program = execProgram(exec);
  std::string label = baseName(ref.file);
  if (label.ends_with(".desktop")) label.resize(label.size() - 8);
  StartupItem it{.Name = entry.displayName(ref.file),
                 .Kind = ref.system ? "autostart-all" : "autostart-user",
                 .Label = std::move(label),
                 .Path = ref.file,
                 .Program = program.empty() ? exec : program,
                 .When = i18n::T("로그인 시 실행"),
                 .Exists = true,
                 .Reveal = ref.file,
                 .lin = ref};
  if (entry.brokenIn(eng.Env)) {
    it.Status = "broken";
    it.Note = i18n::T("실행할 파일이 없습니다. 삭제된 프로그램의 항목입니다.");
    if (ref.system) {
      it.Note += " " + i18n::T("모든 사용자 항목은 관리자 권한이 필요하여 삭제하지 않습니다.");
    } else {
      it.Selectable = true;
      it.Checked = true;
    }
    return it;
  }
  // An entry for other desktop environments only is never started here,
  // whatever its switch says, so it gets none.
  if (!entry.showIn(eng.Env.Lin.Desktops)) {
    it.Status = "off";
    it.Note = i18n::T("이 데스크톱 환경에서는 실행되지 않는 항목입니다.");
    return it;
  }
  it.On = entry.enabled() && !startsNothing;
  it.Toggle = true;
  if (!it.On)
    it.Status = "off";
  else if (!program.empty() && !running.Uses(baseName(program)).empty())
    it.Status = "running";
  else
    it.Status = "on";
  return it;
}

StartupReport linScanStartup(Engine& eng) {
  StartupReport report{.Groups = localGroups(linGroups()), .LoginRead = true};
  const clean::Running running = eng.Sys->Running();
  const auto user = byBaseName(desktopFiles(eng.Env.Lin.Autostart));
  std::vector<std::string> systemFiles;
  for (const std::string& dir : eng.Env.Lin.SysAutostart)
    for (std::string& f : desktopFiles(dir)) systemFiles.push_back(std::move(f));
  const auto system = byBaseName(systemFiles);

  for (const auto& [base, file] : system) {
    auto over = user.find(base);
    linStartRef ref{.file = file, .override = over == user.end() ? "" : over->second, .system = true};
    if (auto it = linStartItem(eng, ref, running)) report.Items.push_back(std::move(*it));
  }
  for (const auto& [base, file] : user)
    if (!system.contains(base))
      if (auto it = linStartItem(eng, linStartRef{.file = file, .override = "", .system = false}, running)) report.Items.push_back(std::move(*it));

  orderStartup(report, {"autostart-user", "autostart-all"});
  report.ID = eng.newReportID();
  return report;
}

ToggleResult linSetStartup(Engine& eng, StartupReport& report, const std::string& id, bool on) {
  StartupItem* item = findStartupItem(report, id);
  if (!item || !item->Toggle || !item->lin || !present(item->lin->file, true)) return {.Reason = "changed"};
  linStartRef ref = *item->lin;
  std::string target = ref.file, source = ref.file;
  if (ref.system) {
    target = joinPath({eng.Env.Lin.Autostart, baseName(ref.file)});
    // The override as it is now: one made since the scan holds the user's
    // own keys too.
    source = present(target, true) ? target : ref.file;
    // The user's folder may not exist yet on a fresh account; the guard
    // judges a path by its existing parent. It is made only where the guard
    // could allow the override, never through a link out of the home.
    if (!liesInside(eng.Env.Lin.Autostart, eng.Env.Home) || mkdirAll(eng.Env.Lin.Autostart, 0755))
      return {.Item = *item, .Reason = "failed"};
  }
  auto bytes = readDesktopBytes(source);
  // An incomplete override is written anew from the system entry, with the
  // switch applied: what it held beyond hiding never reached the desktop.
  if (bytes && source != ref.file && !standsAlone(parseDesktop(*bytes), readDesktop(ref.file))) {
    source = ref.file;
    bytes = readDesktopBytes(source);
  }
  // An entry's own file that is no longer a desktop entry is left alone.
  if (!bytes || (source == ref.file && !parseDesktop(*bytes).hasEntry)) return {.Item = *item, .Reason = "failed"};
  // The new file is written into the folder the guard held, so a folder on
  // the way swapped for a link never lets the write replace a file elsewhere.
  auto held = eng.Guard.Hold(target);
  const std::string edited = setDesktopKeys(*bytes, {{"Hidden", on ? "false" : "true"}},
                                            {{"X-GNOME-Autostart-enabled", on ? "true" : "false"}});
  if (!held || writeAtomic(*held, edited, 0644)) return {.Item = *item, .Reason = "failed"};

  if (ref.system) ref.override = target;
  auto rebuilt = linStartItem(eng, ref, eng.Sys->Running());
  if (!rebuilt) return {.Reason = "changed"};
  rebuilt->ID = item->ID;
  if (!rebuilt->On) rebuilt->Note = i18n::T("다음 로그인부터 실행되지 않습니다. 실행 중인 프로그램은 종료되지 않습니다.");
  *item = *rebuilt;
  return {.Item = std::move(*rebuilt)};
}

StartupResult linRemoveStartup(Engine& eng, const StartupReport& report, const std::vector<std::string>& ids) {
  StartupResult result;
  for (const StartupItem& it : report.Items) {
    if (std::find(ids.begin(), ids.end(), it.ID) == ids.end()) continue;
    if (!it.Selectable || !it.lin || it.lin->system) continue;
    const std::string& file = it.lin->file;
    if (!present(file, false)) {
      result.Removed.push_back(it.Name);
      continue;
    }
    desktopEntry entry = readDesktop(file);
    if (!entry.hasEntry || !entry.brokenIn(eng.Env)) {
      result.Failed.push_back({it.Name, file, i18n::T("검사 후 변경됨")});
      continue;
    }
    auto held = eng.Guard.Hold(file);
    if (!held) {
      result.Failed.push_back({it.Name, file, reason(held.error())});
      continue;
    }
    if (errors::Error err = eng.Sys->Trash(*held)) {
      result.Failed.push_back({it.Name, file, reason(err)});
      continue;
    }
    result.Removed.push_back(it.Name);
  }
  return result;
}

}  // namespace sorvo::clean
