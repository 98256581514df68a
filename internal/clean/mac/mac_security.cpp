#include "internal/clean/mac/mac_security.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "internal/clean/engine.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/mac/launch_files.h"
#include "internal/clean/mac/mac_ops.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"
#include "internal/plist/plist.h"

namespace sorvo::clean {

namespace {

// A folder (not a link) that can be listed and holds nothing but the
// Finder's own files.
bool isEmptyDir(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  auto names = listNames(path);
  return names && std::all_of(names->begin(), names->end(), secIgnorable);
}

// The application that shows the program's icon: path itself when it is an
// application, else the first one inside it that is no uninstaller.
std::string findApp(const std::string& path) {
  if (path.ends_with(".app")) return path;
  auto names = listNames(path);
  if (!names) return {};
  for (const std::string& name : *names)
    if (name.ends_with(".app") && lowerCase(name).find("uninst") == std::string::npos) return joinPath({path, name});
  return {};
}

std::string bundleID(const std::string& bundle) {
  auto info = plist::Dict(joinPath({bundle, "Contents/Info.plist"}));
  if (!info) return {};
  const std::string* id = plist::Get<std::string>(*info, "CFBundleIdentifier");
  return id ? *id : std::string();
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// One search: the claimed paths, so that each path goes to one program.
class Search {
 public:
  Search(Engine& eng, bool fullDisk) : eng_(eng), fullDisk_(fullDisk) {}

  std::vector<SecProgram> run() {
    if (MacOps* mac = macOps(eng_.Sys.get())) launch_ = mac->LaunchStatus();
    products();
    hidden();
    installers();
    for (SecProgram& p : list_) finish(p);
    return std::move(list_);
  }

 private:
  bool add(SecProgram& p, const std::string& path) {
    if (claimed_.contains(path) || !secExists(path) || holdsNPKI(path)) return false;
    const Measurement m = measure(path);
    claimed_.insert(path);
    p.Paths.push_back(Target{.Path = path, .Size = m.Bytes});
    p.Size += m.Bytes;
    p.Files += m.Files;
    if (path.ends_with(".plist") && path.find("Launch") != std::string::npos)
      if (auto entry = readLaunch(path); entry && !entry->label.empty()) p.labels.push_back(entry->label);
    return true;
  }

  bool claimedUnder(const std::string& path) const {
    for (std::string p = path; p != "/" && p != "."; p = dirName(p))
      if (claimed_.contains(p)) return true;
    return false;
  }

  bool claimedBelow(const std::string& path) const {
    const std::string prefix = path + "/";
    auto it = claimed_.lower_bound(prefix);
    return it != claimed_.end() && it->starts_with(prefix);
  }

  void products() {
    for (const secProduct& row : secProducts()) {
      SecProgram p{.Key = row.id,
                   .Name = i18n::T(row.name),
                   .Vendor = row.vendor.empty() ? std::string() : i18n::T(row.vendor),
                   .Desc = i18n::T(row.desc),
                   .Kind = "program",
                   .product = &row};
      for (const std::string& u : row.uninstallers)
        if (const std::string path = eng_.sysPath(u); secExists(path)) {
          p.Uninstaller = path;
          break;
        }
      // An uninstaller left behind does not make the product installed,
      // unless every app of the product is an uninstaller.
      const bool allUninstallers = std::all_of(row.apps.begin(), row.apps.end(),
                                               [&](const std::string& a) { return contains(row.uninstallers, a); });
      for (const std::string& app : row.apps) {
        const std::string path = eng_.sysPath(app);
        if (!add(p, path)) continue;
        if (!contains(row.uninstallers, app) || allUninstallers) p.Installed = true;
        if (p.icon.empty()) p.icon = findApp(path);
      }
      for (const std::string& rel : row.paths) add(p, eng_.sysPath(rel));
      for (const std::string& rel : row.home) add(p, eng_.homePath(rel));
      for (const std::string& rel : row.locked)
        if (const std::string path = eng_.sysPath(rel); secExists(path)) p.Locked.push_back(path);
      if (p.Paths.empty() && p.Locked.empty()) continue;
      p.labels.insert(p.labels.end(), row.labels.begin(), row.labels.end());
      list_.push_back(std::move(p));
    }
  }

  void give(const std::string& vendor, const std::string& path) {
    if (claimedUnder(path) || isNPKI(path)) return;
    auto [it, made] = hidden_.try_emplace(vendor);
    if (made) {
      it->second.Key = "hidden:" + vendor;
      it->second.Kind = "hidden";
      it->second.Name = i18n::T("기타 보안 프로그램 파일");
      it->second.Vendor = vendor == "기타" ? std::string() : i18n::T(vendor);
      it->second.Desc = i18n::T("목록에 없는 버전의 파일입니다.");
    }
    add(it->second, path);
  }

  // Every entry of dir with its path; none when it cannot be listed.
  static std::vector<std::pair<std::string, std::string>> entries(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    if (auto names = listNames(dir))
      for (const std::string& name : *names) out.emplace_back(name, joinPath({dir, name}));
    return out;
  }

  void hidden() {
    for (const std::string& dir : {eng_.sysPath("Library/LaunchAgents"), eng_.sysPath("Library/LaunchDaemons"),
                                   eng_.homePath("Library/LaunchAgents")})
      for (const auto& [name, path] : entries(dir)) {
        if (!name.ends_with(".plist")) continue;
        auto vendor = markerVendor(lowerCase(name));
        if (!vendor)
          if (auto entry = readLaunch(path)) vendor = markerVendor(lowerCase(entry->label));
        if (vendor) give(*vendor, path);
      }

    for (const std::string& dir :
         {eng_.sysPath("Library/Internet Plug-Ins"), eng_.homePath("Library/Internet Plug-Ins"),
          eng_.sysPath("Library/Google/Chrome/NativeMessagingHosts"),
          eng_.sysPath("Library/Application Support/Mozilla/NativeMessagingHosts"),
          eng_.sysPath("Library/Microsoft/Edge/NativeMessagingHosts"),
          eng_.homePath("Library/Application Support/Google/Chrome/NativeMessagingHosts"),
          eng_.homePath("Library/Application Support/Mozilla/NativeMessagingHosts"),
          eng_.homePath("Library/Application Support/Microsoft Edge/NativeMessagingHosts"),
          eng_.homePath("Library/Application Support/Naver/Whale/NativeMessagingHosts")})
      for (const auto& [name, path] : entries(dir))
        if (auto vendor = markerVendor(lowerCase(name))) give(*vendor, path);

    for (const secMarker& m : secMarkers())
      for (const std::string& folder : m.folders)
        for (const std::string& support :
             {eng_.sysPath("Library/Application Support"), eng_.homePath("Library/Application Support")})
          for (const auto& [name, path] : entries(support)) {
            if (lowerCase(name) != folder || claimedUnder(path)) continue;
            if (isEmptyDir(path)) {
              give(m.vendor, path);
              continue;
            }
            for (const auto& [inner, innerPath] : entries(path))
              if (!secIgnorable(inner) && !claimedUnder(innerPath) && !claimedBelow(innerPath)) give(m.vendor, innerPath);
          }

    for (const std::string& dir :
         {eng_.homePath("Library/Preferences"), eng_.homePath("Library/Caches"), eng_.homePath("Library/Logs")})
      for (const auto& [name, path] : entries(dir))
        if (auto vendor = markerVendor(lowerCase(name), false)) give(*vendor, path);

    for (const std::string& dir : eng_.Env.Apps)
      for (const auto& [name, path] : entries(dir)) {
        if (!name.ends_with(".app") || claimedUnder(path)) continue;
        if (auto vendor = markerVendor(lowerCase(bundleID(path)), false)) give(*vendor, path);
      }

    for (const std::string& rel : secVendorFolders()) {
      const std::string path = eng_.sysPath(rel);
      if (claimedUnder(path) || !isEmptyDir(path)) continue;
      const std::string base = lowerCase(baseName(path));
      std::string vendor = markerVendor(base).value_or("기타");
      for (const secMarker& m : secMarkers())
        if (contains(m.folders, base)) vendor = m.vendor;
      if (base == "ahnlab") vendor = "안랩";
      give(vendor, path);
    }

    // In byte order of the vendor keys, as the map holds them.
    for (auto& [vendor, p] : hidden_) {
      if (p.Paths.empty()) continue;
      if (!p.Vendor.empty()) p.Name = i18n::T("기타 보안 프로그램 파일 ({0})", p.Vendor);
      list_.push_back(std::move(p));
    }
  }

  void installers() {
    if (!fullDisk_) return;
    SecProgram p{.Key = "installer",
                 .Name = i18n::T("보안 프로그램 설치 파일"),
                 .Desc = i18n::T("다운로드 폴더에 남은 설치 파일입니다."),
                 .Kind = "installer"};
    int count = 0;
    for (const auto& [name, path] : entries(eng_.homePath("Downloads")))
      if (isInstallerName(lowerCase(name)) && add(p, path)) ++count;
    if (count == 0) return;
    p.Name = i18n::T("보안 프로그램 설치 파일 {0}개", count);
    list_.push_back(std::move(p));
  }

  bool running(const std::string& label) const {
    for (const auto* domain : {&launch_.User, &launch_.System})
      if (auto it = domain->find(label); it != domain->end() && it->second.PID > 0) return true;
    return false;
  }

  void finish(SecProgram& p) const {
    p.Running = std::any_of(p.labels.begin(), p.labels.end(), [&](const std::string& l) { return running(l); });
    p.Selectable = !p.Paths.empty();
    const bool vendorOnly = p.product && p.product->vendorOnly && p.Installed;
    const char* note = nullptr;
    if (vendorOnly && p.Uninstaller.empty()) {
      p.Selectable = false;
      note = i18n::Key("제조사 제거 프로그램이 없습니다. 해당 사이트의 제거 안내를 따르세요.");
    } else if (vendorOnly) {
      note = i18n::Key("시스템 확장이 포함되어 있어 제조사 제거 프로그램으로만 제거합니다.");
    } else if (p.Paths.empty() && !p.Locked.empty()) {
      note = i18n::Key("드라이버는 안전을 위해 삭제하지 않습니다. 제조사 제거 프로그램을 사용하세요.");
    } else if (p.Running) {
      note = i18n::Key("실행 중입니다. 제거 후 Mac을 다시 시작하세요.");
    } else if (!p.Locked.empty()) {
      note = i18n::Key("드라이버는 안전을 위해 삭제하지 않습니다. 제조사 제거 프로그램을 사용하세요.");
    }
    if (note) p.Note = i18n::T(note);
    p.Checked = p.Selectable;
    p.HasIcon = !p.icon.empty();
  }

  Engine& eng_;
  const bool fullDisk_;
  LaunchInfo launch_;
  std::set<std::string> claimed_;
  std::map<std::string, SecProgram> hidden_;
  std::vector<SecProgram> list_;
};

class macSecurity final : public SecurityTool {
 public:
  SecReport Scan(Engine& eng) override {
    const bool fullDisk = eng.Sys->FullDiskAccess();
    SecReport r = secReport(
        eng, [&] { return findSecurity(eng, fullDisk); },
        [&] {
          MacOps* mac = macOps(eng.Sys.get());
          return mac ? mac->Certs() : std::vector<Cert>();
        });
    r.FullDisk = fullDisk;
    return r;
  }

  std::string Icon(Engine& eng, const SecReport& report, const std::string& id) override {
    MacOps* mac = macOps(eng.Sys.get());
    if (!mac) return {};
    for (const SecProgram& p : report.Programs)
      if (p.ID == id) return p.icon.empty() ? std::string() : mac->AppIcon(p.icon);
    return {};
  }

  SecResult Remove(Engine& eng, const SecReport& report, const std::vector<std::string>& ids,
                   const SecProgressFunc& progress) override {
    return macRemoveSecurity(eng, report, ids, progress);
  }
};

}  // namespace

bool secIgnorable(std::string_view name) { return name == ".DS_Store" || name == ".localized"; }

std::vector<SecProgram> findSecurity(Engine& eng, bool fullDisk) { return Search(eng, fullDisk).run(); }

std::shared_ptr<SecurityTool> macSecurityTool() { return std::make_shared<macSecurity>(); }

}  // namespace sorvo::clean
