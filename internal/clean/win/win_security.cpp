#include "internal/clean/win/win_security.h"

#include <algorithm>
#include <map>
#include <set>

#include "internal/clean/engine.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/text.h"
#include "internal/clean/win/scans.h"
#include "internal/clean/win/uninstall.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// A drive path or a path from the root; a network path is neither.
bool isAbsoluteWin(std::string_view p) { return p.starts_with('/') || isDrivePath(p); }

// A path of the simulated system as the host names it: either slash
// separates, as on Windows, and the form is canonical.
std::string hostForm(std::string_view p) {
  std::string s(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  return cleanPath(s);
}

std::string withoutTrailingSeparators(std::string s) {
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

// A file name without its extension.
std::string stem(const std::string& path) {
  std::string name = baseName(path);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The part of path below the system root, so that the folders the fake
// root itself lies in never look like a maker's.
std::string_view belowRoot(const Env& env, std::string_view path) {
  if (!env.SysRoot.empty() && env.SysRoot != "/" && isInside(path, env.SysRoot))
    path.remove_prefix(env.SysRoot.size() + 1);
  return path;
}

// One search: the taken paths (lower-cased), so that no path is offered twice.
class Search {
 public:
  explicit Search(Engine& eng) : eng_(eng), env_(eng.Env) {}

  std::vector<SecProgram> run() {
    admin_ = eng_.Win && eng_.Win->IsAdmin();
    if (eng_.Win) registered(*eng_.Win);
    hidden();
    installers();
    const Running running = eng_.Sys->Running();
    for (SecProgram& p : list_) finish(p, running);
    return std::move(list_);
  }

 private:
  bool taken(const std::string& path) const {
    for (std::string p = lowerCase(path); p != "/" && p != "."; p = dirName(p))
      if (taken_.contains(p)) return true;
    return false;
  }

  bool takenBelow(const std::string& path) const {
    const std::string prefix = lowerCase(path) + "/";
    auto it = taken_.lower_bound(prefix);
    return it != taken_.end() && it->starts_with(prefix);
  }

  bool add(SecProgram& p, const std::string& path) {
    if (path.empty() || isNPKI(path) || taken(path) || !secExists(path) || holdsNPKI(path)) return false;
    const Measurement m = measure(path);
    taken_.insert(lowerCase(path));
    p.Paths.push_back(Target{.Path = path, .Size = m.Bytes});
    p.Size += m.Bytes;
    p.Files += m.Files;
    if (winNeedsAdmin(env_, path)) p.needAdmin = true;
    return true;
  }

  void registered(WinSystem& win) {
    std::set<std::string> names;
    for (const uninstEntry& e : readUninstall(win)) {
      const winSecRow* row = winSecMatch(e.DisplayName);
      if (!row || !names.insert(lowerCase(e.DisplayName)).second) continue;
      SecProgram p{.Key = "win:" + e.Root + "\\" + e.Key,
                   .Name = e.DisplayName,
                   .Vendor = row->vendor.empty() ? e.Publisher : i18n::T(row->vendor),
                   .Desc = i18n::T(row->desc),
                   .Kind = "program",
                   .Installed = true,
                   // Shown only when it will run: the page tells the user
                   // it is there.
                   .Uninstaller = winCanUninstall(env_, e) ? e.UninstallString : std::string(),
                   .winEntry = std::make_shared<const uninstEntry>(e),
                   .last = row->last};
      const std::string location = withoutTrailingSeparators(expandWinEnv(env_, e.InstallLocation));
      if (isAbsoluteWin(location) && winSecSafe(env_, location)) {
        add(p, hostForm(location));
      } else if (const std::string exe = cmdExe(env_, e.UninstallString);
                 !exe.empty() && lowerCase(e.UninstallString).find("msiexec") == std::string::npos) {
        // The uninstaller usually sits in the program's own folder; the
        // folder is taken only when its name shows a maker's product.
        const std::string dir = dirName(hostForm(exe));
        if (winSecSafe(env_, dir) && isSecFolder(belowRoot(env_, dir))) add(p, dir);
      }
      if (p.Size == 0 && e.EstimatedKB > 0) p.Size = static_cast<int64_t>(e.EstimatedKB) * 1024;
      if (e.Root == "HKLM" && !p.Paths.empty()) p.needAdmin = true;
      list_.push_back(std::move(p));
    }
  }

  // Gives path to the vendor's hidden program, or, when files already given
  // to a program or a certificate folder lie inside it, each of its entries
  // in the same way, so that the folder is split around them.
  void offer(const char* vendor, const std::string& path) {
    if (taken(path)) return;
    if (takenBelow(path) || (!isNPKI(path) && holdsNPKI(path))) {
      if (auto names = listNames(path))
        for (const std::string& name : *names)
          if (lowerCase(name) != "desktop.ini") offer(vendor, joinPath({path, name}));
      return;
    }
    auto [it, made] = hidden_.try_emplace(vendor);
    SecProgram& p = it->second;
    if (made) {
      p.Key = std::string("hidden:") + vendor;
      p.Name = i18n::T("기타 보안 프로그램 파일");
      p.Vendor = std::string_view(vendor) == "기타" ? std::string() : i18n::T(vendor);
      p.Kind = "hidden";
      p.Desc = i18n::T("목록에 없는 버전의 파일입니다.");
    }
    add(p, path);
  }

  void hidden() {
    const WinPaths& w = env_.Win;
    for (const std::string& base : {w.ProgramFiles, w.ProgramFilesX86, w.ProgramData, w.AppData, w.LocalAppData,
                                    w.LocalLow}) {
      if (base.empty()) continue;
      auto entries = listEntries(base);
      if (!entries) continue;
      for (const DirEntry& e : *entries) {
        if (!e.isDir()) continue;
        const std::string lower = lowerCase(e.Name);
        const std::string path = joinPath({base, e.Name});
        if (const char* vendor = winSecVendorFolder(lower)) {
          offer(vendor, path);
        } else if (lower == "ahnlab") {
          // Never the antivirus beside the banking plug-in.
          if (auto inner = listEntries(path))
            for (const DirEntry& sub : *inner)
              if (sub.isDir() && isAhnLabSecFolder(lowerCase(sub.Name)))
                offer(i18n::Key("안랩"), joinPath({path, sub.Name}));
        }
      }
    }
    // In byte order of the vendor keys, as the map holds them.
    for (auto& [vendor, p] : hidden_) {
      if (p.Paths.empty()) continue;
      if (!p.Vendor.empty()) p.Name = i18n::T("기타 보안 프로그램 파일 ({0})", p.Vendor);
      list_.push_back(std::move(p));
    }
  }

  void installers() {
    SecProgram p{.Key = "installer",
                 .Name = i18n::T("보안 프로그램 설치 파일"),
                 .Desc = i18n::T("다운로드 폴더에 남은 설치 파일입니다."),
                 .Kind = "installer"};
    int count = 0;
    if (!env_.Win.Downloads.empty())
      if (auto entries = listEntries(env_.Win.Downloads))
        for (const DirEntry& e : *entries)
          if (!e.isDir() && isWinInstallerName(lowerCase(e.Name)) && add(p, joinPath({env_.Win.Downloads, e.Name})))
            ++count;
    if (count == 0) return;
    p.Name = i18n::T("보안 프로그램 설치 파일 {0}개", count);
    list_.push_back(std::move(p));
  }

  void finish(SecProgram& p, const Running& running) const {
    p.Selectable = true;
    p.Running = std::any_of(p.Paths.begin(), p.Paths.end(),
                            [&](const Target& t) { return !running.Uses(stem(t.Path)).empty(); });
    const char* note = nullptr;
    if (p.Kind == "program" || !p.needAdmin || admin_) {
      // A registered program is removed by its own uninstaller, which
      // needs no rights of this process; only its leftovers may.
      if (p.Running)
        note = i18n::Key("실행 중입니다. 제거 후 컴퓨터를 다시 시작하세요.");
      else if (p.needAdmin && !admin_)
        note = i18n::Key("제거 후 남은 파일을 정리하려면 관리자 권한이 필요합니다.");
    } else {
      p.Selectable = false;
      note = kRestartAsAdmin;
    }
    if (note) p.Note = i18n::T(note);
    p.Checked = p.Selectable;
  }

  Engine& eng_;
  const Env& env_;
  bool admin_ = false;
  std::set<std::string> taken_;
  std::map<std::string, SecProgram> hidden_;
  std::vector<SecProgram> list_;
};

class winSecurity final : public SecurityTool {
 public:
  explicit winSecurity(CertSource certs) : certs_(std::move(certs)) {}

  SecReport Scan(Engine& eng) override { return winScanSecurity(eng, certs_); }

  // Windows programs are shown without icons.
  std::string Icon(Engine&, const SecReport&, const std::string&) override { return {}; }

  SecResult Remove(Engine& eng, const SecReport& report, const std::vector<std::string>& ids,
                   const SecProgressFunc& progress) override {
    return winRemoveSecurity(eng, report, ids, progress);
  }

 private:
  const CertSource certs_;
};

}  // namespace

bool winSecSafe(const Env& env, const std::string& path) {
  if (path.empty() || !isAbsoluteWin(path)) return false;
  const std::string host = hostForm(path);
  if (isNPKI(host)) return false;
  const std::string lower = lowerCase(host);
  auto folded = [](const std::string& dir) { return dir.empty() ? dir : lowerCase(cleanPath(dir)); };
  auto inside = [&](const std::string& dir) {
    const std::string f = folded(dir);
    return !f.empty() && lower.starts_with(f + "/");
  };
  const WinPaths& w = env.Win;
  auto common = [](const std::string& dir) { return dir.empty() ? dir : joinPath({dir, "Common Files"}); };
  for (const std::string& dir : {w.ProgramFiles, w.ProgramFilesX86, w.ProgramData, w.AppData, w.LocalAppData,
                                 w.LocalLow, w.Downloads, env.Home, env.SysRoot, w.Windir, common(w.ProgramFiles),
                                 common(w.ProgramFilesX86)})
    if (!dir.empty() && lower == folded(dir)) return false;
  if (inside(w.Windir)) return false;
  const std::string* places[] = {&w.ProgramFiles, &w.ProgramFilesX86, &w.ProgramData, &w.AppData,
                                 &w.LocalAppData,  &w.LocalLow,        &w.Downloads};
  const bool allowed =
      std::any_of(std::begin(places), std::end(places), [&](const std::string* d) { return inside(*d); });
  // Last, as it reads the disk: a folder holding certificates never goes.
  return allowed && !holdsNPKI(host);
}

bool winKeepsUninstaller(const Env& env, const uninstEntry& e) {
  return lowerCase(uninstallCommand(e)).find("msiexec") != std::string::npos ||
         !missing(cmdExe(env, e.UninstallString));
}

bool winCanUninstall(const Env& env, const uninstEntry& e) {
  return !trimSpace(e.UninstallString).empty() && winKeepsUninstaller(env, e);
}

std::vector<SecProgram> winFindSecurity(Engine& eng) { return Search(eng).run(); }

SecReport winScanSecurity(Engine& eng, const CertSource& certs) {
  SecReport r = secReport(
      eng, [&] { return winFindSecurity(eng); }, [&] { return certs ? certs() : std::vector<Cert>(); });
  r.FullDisk = true;
  r.Admin = eng.Win && eng.Win->IsAdmin();
  r.NeedAdmin = !r.Admin && std::any_of(r.Programs.begin(), r.Programs.end(),
                                        [](const SecProgram& p) { return p.needAdmin; });
  return r;
}

std::shared_ptr<SecurityTool> winSecurityTool(CertSource certs) {
  return std::make_shared<winSecurity>(std::move(certs));
}

}  // namespace sorvo::clean
