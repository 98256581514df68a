#include "internal/clean/tools/security.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include <nlohmann/json.hpp>

#include "internal/clean/engine.h"
#include "internal/clean/guard.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using json = nlohmann::ordered_json;
using i18n::Key;

void putText(json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

bool secExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool holdsNPKI(const std::string& path) {
  if (isNPKI(path)) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(path, ec))) return false;
  // Links are not followed; a folder that cannot be read holds nothing this
  // program could move either.
  for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    if (lowerCase(it->path().filename().string()) == "npki") return true;
  return ec.value() != 0;
}

std::optional<std::string> certVendor(std::string_view nameIn, std::string_view orgIn, std::string_view unitIn) {
  const std::string name = lowerCase(nameIn), org = lowerCase(orgIn), unit = lowerCase(unitIn);
  if (has(name, "astxroot") || has(org, "astxroot")) return Key("안랩");
  if (name == "veraport-ca" || name == "delfino-ca" || org == "wizvera") return Key("위즈베라");
  if (has(name, "initech root authority")) return Key("이니텍");
  if (has(name, "iniline crossex rootca")) return Key("이니라인");
  if (name == "interezen ca" || org == "interezen") return Key("인터리젠");
  if (has(name, "dreamsecurity root ca")) return Key("드림시큐리티");
  if (has(name, "inca internet") || has(org, "inca internet")) return Key("잉카인터넷");
  if (has(name, "hancom with root authority") || has(name, "hancom secure root authority") || has(org, "softforum"))
    return Key("한컴위드");
  if (name == "raon k ca") return Key("라온위즈");
  if (has(name, "innorix")) return Key("이노릭스");
  if (name == "root" && unit == "signkorea na") return Key("코스콤");
  return std::nullopt;
}

std::vector<Cert> securityCerts(const std::vector<Cert>& certs) {
  std::vector<Cert> kept;
  for (const Cert& c : certs) {
    auto vendor = certVendor(c.Name, c.org, c.ou);
    // Local agents serve their pages with a certificate for the loopback
    // name, signed by the maker's root: the issuer tells whose it is.
    const std::string name = lowerCase(c.Name);
    if (!vendor && (name == "127.0.0.1" || name == "localhost")) vendor = certVendor(c.Issuer, c.iOrg, "");
    if (!vendor) continue;
    Cert found = c;
    found.Vendor = i18n::T(*vendor);
    kept.push_back(std::move(found));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Cert& a, const Cert& b) { return a.Vendor < b.Vendor; });
  return kept;
}

SecReport secReport(Engine& eng, const std::function<std::vector<SecProgram>()>& find,
                    const std::function<std::vector<Cert>()>& certs) {
  // The certificates are read meanwhile: the system's tool takes its time.
  // A read that throws fails the scan on the caller's task, where it is
  // answered; on a thread of its own it would end the program.
  std::future<std::vector<Cert>> reading = std::async(std::launch::async, [&] { return securityCerts(certs()); });
  SecReport r{.Programs = find()};
  r.Certs = reading.get();
  for (size_t i = 0; i < r.Programs.size(); ++i) {
    SecProgram& p = r.Programs[i];
    p.ID = "sec/" + std::to_string(i);
    if (p.Checked) r.Total += p.Size;
  }
  r.ID = eng.newReportID();
  return r;
}

std::vector<const SecProgram*> chosenPrograms(const SecReport& report, const std::vector<std::string>& ids) {
  std::vector<const SecProgram*> chosen;
  for (const SecProgram& p : report.Programs)
    if (p.Selectable && std::find(ids.begin(), ids.end(), p.ID) != ids.end()) chosen.push_back(&p);
  return chosen;
}

SecReport Engine::ScanSecurity() {
  if (!Security) return SecReport{.ID = newReportID(), .FullDisk = true};
  return Security->Scan(*this);
}

std::string Engine::SecIcon(const SecReport& report, const std::string& id) {
  return Security ? Security->Icon(*this, report, id) : std::string();
}

SecResult Engine::RemoveSecurity(const SecReport& report, const std::vector<std::string>& ids,
                                 const SecProgressFunc& progress) {
  return Security ? Security->Remove(*this, report, ids, progress) : SecResult{};
}

void to_json(json& j, const SecProgram& p) {
  j = json{{"id", p.ID}, {"key", p.Key}, {"name", p.Name}};
  putText(j, "vendor", p.Vendor);
  putText(j, "desc", p.Desc);
  j["kind"] = p.Kind;
  j["installed"] = p.Installed;
  putText(j, "uninstaller", p.Uninstaller);
  j["paths"] = json::array();
  for (const Target& t : p.Paths) j["paths"].push_back(t);
  j["locked"] = p.Locked;
  j["size"] = p.Size;
  j["files"] = p.Files;
  j["running"] = p.Running;
  j["checked"] = p.Checked;
  j["selectable"] = p.Selectable;
  putText(j, "note", p.Note);
  j["hasIcon"] = p.HasIcon;
}

void to_json(json& j, const SecReport& r) {
  j = json{{"id", r.ID}, {"programs", json::array()}, {"certs", json::array()}};
  for (const SecProgram& p : r.Programs) j["programs"].push_back(p);
  for (const Cert& c : r.Certs) j["certs"].push_back(c);
  j["total"] = r.Total;
  j["fullDisk"] = r.FullDisk;
  j["admin"] = r.Admin;
  j["needAdmin"] = r.NeedAdmin;
}

void to_json(json& j, const SecProgress& p) {
  j = json{{"phase", p.Phase}, {"step", p.Step}, {"total", p.Total}, {"label", p.Label}};
}

void to_json(json& j, const SecResult& r) {
  j = json{{"removed", r.Removed}, {"uninstalled", r.Uninstalled}, {"failed", json::array()}};
  for (const Skip& s : r.Failed) j["failed"].push_back(s);
  j["bytes"] = r.Bytes;
  j["reboot"] = r.Reboot;
  putText(j, "reason", r.Reason);
  putText(j, "backupDir", r.BackupDir);
}

}  // namespace sorvo::clean
