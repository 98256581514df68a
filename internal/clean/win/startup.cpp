// The Windows startup-items tool. A switch writes only the StartupApproved
// data, as the system's startup manager does, so that nothing is lost by
// turning an entry off; only entries whose program is gone are removed,
// registry values after their backup.

#include "internal/clean/win/startup.h"

#include <sys/stat.h>

#include <algorithm>

#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/text.h"
#include "internal/clean/win/lnk.h"
#include "internal/clean/win/registry.h"
#include "internal/clean/win/scans.h"
#include "internal/clean/win/uninstall.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

constexpr const char* kApprovedFolder = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder";
constexpr const char* kAtLogin = i18n::Key("로그인 시 실행");

struct runLocation {
  const char* kind;
  const char* root;
  const char* key;
  const char* approval;  // none for RunOnce, whose values run once and cannot be switched
  const char* when;
};

constexpr runLocation kRunLocations[] = {
    {"run-user", "HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", kAtLogin},
    {"run-user", "HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "",
     i18n::Key("다음 로그인 시 한 번 실행")},
    {"run-all", "HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", kAtLogin},
    {"run-all", "HKLM", "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32", kAtLogin},
    {"run-all", "HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "",
     i18n::Key("다음 로그인 시 한 번 실행")},
};

const std::vector<StartupGroup>& winGroups() {
  static const std::vector<StartupGroup> groups{
      {.Kind = "run-user",
       .Title = i18n::Key("현재 사용자 시작 프로그램"),
       .Desc = i18n::Key("이 사용자가 로그인하면 실행됩니다. (레지스트리 HKCU Run)")},
      {.Kind = "folder-user",
       .Title = i18n::Key("현재 사용자 시작프로그램 폴더"),
       .Desc = i18n::Key("이 폴더의 바로 가기는 이 사용자가 로그인하면 실행됩니다."),
       .Hint = i18n::Key("정상 항목을 삭제하려면 오른쪽 폴더 단추를 클릭하여 탐색기를 연 후 바로 가기를 휴지통으로 "
                         "이동하세요.")},
      {.Kind = "run-all",
       .Title = i18n::Key("모든 사용자 시작 프로그램"),
       .Desc = i18n::Key("모든 사용자가 로그인하면 실행됩니다. 변경하려면 관리자 권한이 필요합니다. (HKLM Run)")},
      {.Kind = "folder-all",
       .Title = i18n::Key("모든 사용자 시작프로그램 폴더"),
       .Desc = i18n::Key("모든 사용자가 로그인하면 실행됩니다. 변경하려면 관리자 권한이 필요합니다.")},
  };
  return groups;
}

bool isShortcut(std::string_view name) { return lowerCase(name).ends_with(".lnk"); }

// The program a startup-folder file starts: a shortcut's target, any other
// file itself. A shortcut that cannot be read names none.
std::string folderProgram(const Engine& eng, const std::string& path) {
  return isShortcut(path) ? expandWinEnv(eng.Env, readLnkTarget(path)) : path;
}

// A program that is named and certainly gone; an unreadable shortcut or a
// bare program name is never judged.
bool programGone(const Engine& eng, const std::string& program) { return !program.empty() && gone(eng.Env, program); }

std::string withoutExtension(std::string name) {
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void addRunValues(Engine& eng, const Running& running, bool admin, std::vector<StartupItem>& items) {
  for (const runLocation& loc : kRunLocations) {
    auto values = eng.Win->RegValues(loc.root, loc.key);
    if (!values) continue;
    for (const RegValue& v : *values) {
      if (v.Name.empty() || (v.Type != kRegSZ && v.Type != kRegExpandSZ)) continue;
      const std::string exe = cmdExe(eng.Env, v.Str);
      StartupItem it{.Name = v.Name,
                     .Kind = loc.kind,
                     .Path = RegRef{loc.root, loc.key, v.Name, true}.String(),
                     .Program = exe.empty() ? v.Str : exe,
                     .When = i18n::T(loc.when),
                     .Status = "on",
                     .win = winStartRef{.root = loc.root,
                                        .key = loc.key,
                                        .value = v.Name,
                                        .apRoot = loc.root,
                                        .apKey = loc.approval,
                                        .apName = v.Name}};
      if (!exe.empty() && !gone(eng.Env, exe)) it.Reveal = exe;
      winStartStatus(eng, it, exe, running, admin);
      items.push_back(std::move(it));
    }
  }
}

void addFolderFiles(Engine& eng, const Running& running, bool admin, std::vector<StartupItem>& items) {
  const struct {
    const char* kind;
    std::string folder;
    const char* root;
  } folders[] = {{"folder-user", eng.Env.Win.StartupFolder(), "HKCU"},
                 {"folder-all", eng.Env.Win.CommonStartupFolder(), "HKLM"}};
  for (const auto& f : folders) {
    auto names = listNames(f.folder);
    if (!names) continue;
    for (const std::string& name : *names) {
      if (name.starts_with('.') || lowerCase(name) == "desktop.ini") continue;
      const std::string path = joinPath({f.folder, name});
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      const std::string program = folderProgram(eng, path);
      StartupItem it{.Name = withoutExtension(name),
                     .Kind = f.kind,
                     .Path = path,
                     .Program = program,
                     .When = i18n::T(kAtLogin),
                     .Status = "on",
                     .Exists = true,
                     .Reveal = path,
                     .win = winStartRef{.lnk = path, .apRoot = f.root, .apKey = kApprovedFolder, .apName = name}};
      winStartStatus(eng, it, program, running, admin);
      items.push_back(std::move(it));
    }
  }
}

Target regValueTarget(const std::string& root, const std::string& key, const std::string& value,
                      std::function<errors::Error()> check = {}) {
  RegRef ref{root, key, value, true};
  return Target{.Path = ref.String(), .Reg = std::move(ref), .Virtual = true, .check = std::move(check)};
}

// Removes one broken entry; no error when it is gone afterwards (or was).
errors::Error removeEntry(Engine& eng, const winStartRef& ref) {
  WinSystem& win = *eng.Win;
  if (!ref.lnk.empty()) {
    // The shortcut's program may have come back since the scan.
    if (!programGone(eng, folderProgram(eng, ref.lnk))) return errChanged;
    auto held = eng.Guard.Hold(ref.lnk);
    if (!held) return held.error();
    SORVO_TRY(eng.Sys->Trash(*held));
  } else {
    auto stillDead = [&eng, ref]() -> errors::Error {
      auto values = eng.Win->RegValues(ref.root, ref.key);
      const RegValue* v = values ? findValue(*values, ref.value) : nullptr;
      return v && programGone(eng, cmdExe(eng.Env, v->Str)) ? errors::Error() : errChanged;
    };
    if (auto cleaned = cleanReg(eng, regValueTarget(ref.root, ref.key, ref.value, stillDead)); !cleaned)
      return cleaned.error();
  }
  // The approval of an entry that is gone is left over: it goes too, backed
  // up like the entry, and whatever becomes of it does not undo the removal.
  if (!ref.apKey.empty())
    if (auto approvals = win.RegValues(ref.apRoot, ref.apKey); approvals && findValue(*approvals, ref.apName))
      (void)cleanReg(eng, regValueTarget(ref.apRoot, ref.apKey, findValue(*approvals, ref.apName)->Name));
  return {};
}

class winStartup final : public StartupTool {
 public:
  StartupReport Scan(Engine& eng, bool) override { return winScanStartup(eng); }
  ToggleResult Set(Engine& eng, StartupReport& report, const std::string& id, bool on) override {
    return winSetStartup(eng, report, id, on);
  }
  StartupResult Remove(Engine& eng, const StartupReport& report, const std::vector<std::string>& ids) override {
    return winRemoveStartup(eng, report, ids);
  }
};

}  // namespace

std::shared_ptr<StartupTool> winStartupTool() { return std::make_shared<winStartup>(); }

void winStartStatus(Engine& eng, StartupItem& it, const std::string& program, const Running& running, bool admin) {
  const winStartRef& ref = *it.win;
  const bool allowed = admin || !ref.allUsers();
  if (programGone(eng, program)) {
    it.Status = "broken";
    it.Note = i18n::T("실행할 파일이 없습니다. 삭제된 프로그램의 항목입니다.");
    if (allowed)
      it.Selectable = it.Checked = true;
    else
      it.Note += " " + i18n::T(kRestartAsAdmin);
    return;
  }
  it.On = winApproved(*eng.Win, ref);
  if (it.On)
    it.Status =
        !program.empty() && !running.Uses(withoutExtension(std::string(lastPart(program)))).empty() ? "running" : "on";
  else
    it.Status = "off";
  if (ref.apKey.empty()) return;
  if (allowed)
    it.Toggle = true;
  else
    it.Note = i18n::T("관리자 권한으로 다시 시작하면 변경할 수 있습니다.");
}

bool winApproved(WinSystem& win, const winStartRef& ref) {
  if (ref.apKey.empty()) return true;
  auto values = win.RegValues(ref.apRoot, ref.apKey);
  if (!values) return true;
  for (const RegValue& v : *values)
    if (lowerCase(v.Name) == lowerCase(ref.apName) && !v.Bin.empty()) return (v.Bin[0] & 1) == 0;
  return true;
}

std::vector<uint8_t> approvedData(bool on, std::chrono::system_clock::time_point moment) {
  std::vector<uint8_t> data(12, 0);
  data[0] = on ? 0x02 : 0x03;
  if (on) return data;
  // 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
  constexpr int64_t kEpochGap = 116'444'736'000'000'000;
  const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count() / 100;
  const auto ticks = static_cast<uint64_t>(since1970 + kEpochGap);
  for (int i = 0; i < 8; ++i) data[4 + i] = static_cast<uint8_t>(ticks >> (8 * i));
  return data;
}

bool winStillThere(WinSystem& win, const winStartRef& ref) {
  if (!ref.lnk.empty()) {
    struct stat st {};
    return ::lstat(ref.lnk.c_str(), &st) == 0;
  }
  auto values = win.RegValues(ref.root, ref.key);
  return values && findValue(*values, ref.value);
}

StartupReport winScanStartup(Engine& eng) {
  StartupReport report{.Groups = localGroups(winGroups()), .LoginRead = true};
  if (!eng.Win) return report;
  const bool admin = eng.Win->IsAdmin();
  const Running running = eng.Sys->Running();
  addRunValues(eng, running, admin, report.Items);
  addFolderFiles(eng, running, admin, report.Items);
  orderStartup(report, {"run-user", "folder-user", "run-all", "folder-all"});
  report.ID = eng.newReportID();
  return report;
}

ToggleResult winSetStartup(Engine& eng, StartupReport& report, const std::string& id, bool on) {
  StartupItem* item = findStartupItem(report, id);
  if (!item || !item->Toggle || !item->win || !eng.Win || !winStillThere(*eng.Win, *item->win))
    return {.Reason = "changed"};
  const winStartRef& ref = *item->win;
  if (ref.allUsers() && !eng.Win->IsAdmin()) return {.Item = *item, .Reason = "failed"};
  if (eng.Win->RegSetBinary(ref.apRoot, ref.apKey, ref.apName, approvedData(on, eng.Env.Now())))
    return {.Item = *item, .Reason = "failed"};
  item->On = winApproved(*eng.Win, ref);
  item->Note.clear();
  item->Status = item->On ? "on" : "off";
  if (!item->On) item->Note = i18n::T("다음 로그인부터 실행되지 않습니다. 실행 중인 프로그램은 종료되지 않습니다.");
  return {.Item = *item};
}

StartupResult winRemoveStartup(Engine& eng, const StartupReport& report, const std::vector<std::string>& ids) {
  StartupResult result;
  if (!eng.Win) return result;
  eng.beginBackup();
  const bool admin = eng.Win->IsAdmin();
  for (const StartupItem& it : report.Items) {
    if (!it.Selectable || !it.win || std::find(ids.begin(), ids.end(), it.ID) == ids.end()) continue;
    if (it.win->allUsers() && !admin) {
      result.Failed.push_back({it.Name, it.Path, reason(errNeedAdmin)});
      continue;
    }
    if (!winStillThere(*eng.Win, *it.win)) {
      result.Removed.push_back(it.Name);
      continue;
    }
    if (errors::Error err = removeEntry(eng, *it.win)) {
      result.Failed.push_back({it.Name, it.Path, reason(err)});
      continue;
    }
    result.Removed.push_back(it.Name);
  }
  result.BackupDir = eng.backupUsed();
  eng.endBackup();
  return result;
}

}  // namespace sorvo::clean
