#include "internal/clean/win/registry.h"

#include <chrono>
#include <memory>

#include "internal/clean/guard.h"
#include "internal/clean/text.h"
#include "internal/clean/win/reg_allowed.h"
#include "internal/clean/win/scans.h"
#include "internal/clean/win/uninstall.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

constexpr auto kAbandoned = std::chrono::hours(24 * 30);

// A Run key and the key where the startup manager keeps the on/off state of
// its values, when it has one.
struct startupKey {
  const char* root;
  const char* run;
  const char* approval;
};

constexpr startupKey kStartupKeys[] = {
    {"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"},
    {"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr},
    {"HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"},
    {"HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr},
    {"HKLM", "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32"},
};

bool sameName(std::string_view a, std::string_view b) { return lowerCase(a) == lowerCase(b); }

Target regTarget(RegRef ref, std::function<errors::Error()> check) {
  return Target{.Path = ref.String(), .Reg = std::move(ref), .Virtual = true, .check = std::move(check)};
}

// What the registry scan and its clean-time checks share.
struct regScan {
  std::shared_ptr<WinSystem> win;
  Env env;

  // No error while the Run value still starts a program that is gone; an
  // unreadable key or a vanished value means the finding no longer holds.
  errors::Error runValueDead(const std::string& root, const std::string& key, const std::string& name) const {
    auto values = win->RegValues(root, key);
    const RegValue* v = values ? findValue(*values, name) : nullptr;
    return v && gone(env, cmdExe(env, v->Str)) ? errors::Error() : errChanged;
  }

  // No error while the uninstall entry at root and key is still registered
  // and its program still gone.
  errors::Error entryBroken(const std::string& root, const std::string& key) const {
    for (const uninstEntry& e : readUninstall(*win))
      if (e.Root == root && sameName(e.Key, key)) return brokenEntry(env, e) ? errors::Error() : errChanged;
    return errChanged;
  }

  // Whether the key HKCU\Software\name is a removed program's: old enough,
  // and no subkey in use or written lately. A key whose subkeys cannot be
  // read counts as abandoned.
  bool abandoned(const std::string& key, const Installed* installed, TimePoint now) const {
    const TimePoint written = win->RegKeyTime("HKCU", key);
    if (written == TimePoint{} || now - written < kAbandoned) return false;
    auto subkeys = win->RegSubkeys("HKCU", key);
    if (!subkeys) return true;
    for (const std::string& sub : *subkeys) {
      if (installed && installed->UsesName(sub)) return false;
      if (now - win->RegKeyTime("HKCU", key + "\\" + sub) < kAbandoned) return false;
    }
    return true;
  }
};

Item regItem(std::string name, std::string detail, std::vector<Target> targets) {
  return Item{.Name = std::move(name), .Detail = std::move(detail), .Checked = true, .Kind = "registry",
              .Paths = std::move(targets)};
}

void deadStartupEntries(const regScan& s, std::vector<Item>& items) {
  for (const startupKey& loc : kStartupKeys) {
    auto values = s.win->RegValues(loc.root, loc.run);
    if (!values) continue;
    std::optional<std::vector<RegValue>> approvals;
    if (loc.approval)
      if (auto read = s.win->RegValues(loc.root, loc.approval)) approvals = std::move(*read);
    for (const RegValue& v : *values) {
      if (v.Name.empty()) continue;
      const std::string program = cmdExe(s.env, v.Str);
      if (!gone(s.env, program)) continue;
      const std::string root = loc.root, run = loc.run, name = v.Name;
      std::vector<Target> targets{regTarget({root, run, name, true}, [s, root, run, name] {
        return s.runValueDead(root, run, name);
      })};
      if (approvals && findValue(*approvals, name)) {
        // The approval goes with its Run value: once that is gone, so may
        // the approval be.
        targets.push_back(regTarget({root, loc.approval, name, true}, [s, root, run, name] {
          auto values = s.win->RegValues(root, run);
          if (!values || !findValue(*values, name)) return errors::Error();
          return s.runValueDead(root, run, name);
        }));
      }
      items.push_back(regItem(i18n::T("시작 프로그램: {0}", name), i18n::T("대상 없음: {0}", program),
                              std::move(targets)));
    }
  }
}

void brokenUninstallEntries(const regScan& s, std::vector<Item>& items) {
  for (const uninstEntry& e : readUninstall(*s.win)) {
    if (!brokenEntry(s.env, e)) continue;
    std::string program = cmdExe(s.env, e.UninstallString);
    if (program.empty()) program = e.InstallLocation;
    items.push_back(regItem(i18n::T("제거 정보: {0}", e.DisplayName), i18n::T("프로그램 파일 없음: {0}", program),
                            {regTarget({e.Root, e.Key}, [s, root = e.Root, key = e.Key] {
                              return s.entryBroken(root, key);
                            })}));
  }
}

void staleSettingsKeys(const regScan& s, const Ctx& ctx, std::vector<Item>& items) {
  auto names = s.win->RegSubkeys("HKCU", "Software");
  if (!names) return;
  const TimePoint now = ctx.now();
  for (const std::string& name : *names) {
    if (reservedSoftwareName(name) || winKeepName(name)) continue;
    if (ctx.Installed && ctx.Installed->UsesName(name)) continue;
    if (ctx.Running && !ctx.Running->Uses(name).empty()) continue;
    const std::string key = "Software\\" + name;
    if (!s.abandoned(key, ctx.Installed.get(), now)) continue;
    RegRef ref{"HKCU", key};
    std::string detail = ref.String();
    items.push_back(regItem(i18n::T("프로그램 설정: {0}", name), std::move(detail),
                            {regTarget(std::move(ref), [installed = ctx.Installed, name] {
                              return installed && installed->UsesName(name) ? errChanged : errors::Error();
                            })}));
  }
}

}  // namespace

const RegValue* findValue(const std::vector<RegValue>& values, std::string_view name) {
  for (const RegValue& v : values)
    if (sameName(v.Name, name)) return &v;
  return nullptr;
}

std::vector<Item> scanWinRegistry(Ctx& ctx) {
  if (!ctx.Win) return {};
  const regScan s{ctx.Win, ctx.Env};
  std::vector<Item> items;
  deadStartupEntries(s, items);
  brokenUninstallEntries(s, items);
  staleSettingsKeys(s, ctx, items);
  if (!ctx.Win->IsAdmin()) {
    for (Item& item : items) {
      if (item.Paths.front().Reg->Root != "HKLM") continue;
      item.Locked = true;
      item.Note = i18n::T(kRestartAsAdmin);
    }
  }
  return items;
}

errors::ErrorOr<int64_t> cleanReg(Engine& eng, const Target& t) {
  if (!eng.Win || !t.Reg || !regAllowed(*t.Reg)) return errors::Fail(errProtected);
  WinSystem& win = *eng.Win;
  const RegRef& ref = *t.Reg;
  const bool isValue = ref.IsValue || !ref.Value.empty();
  // What is gone already counts as done, with no backup of nothing.
  if (isValue) {
    auto values = win.RegValues(ref.Root, ref.Key);
    if (!values || !findValue(*values, ref.Value)) return 0;
  } else if (!win.RegSubkeys(ref.Root, ref.Key) && !win.RegValues(ref.Root, ref.Key)) {
    return 0;
  }
  if (ref.Root == "HKLM" && !win.IsAdmin()) return errors::Fail(errNeedAdmin);
  if (t.check)
    if (errors::Error err = t.check()) return errors::Fail(err);
  // The whole key is exported, also when one value of it goes; without the
  // export nothing is deleted.
  if (errors::Error err = win.RegBackup(ref.Root, ref.Key, eng.nextBackupFile(ref)))
    return errors::Fail(errors::Wrap(errBackup, err.message()));
  if (errors::Error err = isValue ? win.RegDeleteValue(ref.Root, ref.Key, ref.Value) : win.RegDeleteKey(ref.Root, ref.Key))
    return errors::Fail(err);
  return t.Size;
}

}  // namespace sorvo::clean
