#pragma once
// The records of the security-programs tool, shared by the systems' variants:
// the programs found with their files, the keychain certificates such
// programs added, and the progress and answer of the background removal.
// Also the attribution of certificates to their makers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/clean/model.h"
#include "internal/clean/tools/cert.h"

namespace sorvo::clean {

struct Engine;
struct secProduct;
struct uninstEntry;

// One security program: a product of the table, the unlisted files of one
// maker ("hidden"), or the installers left in Downloads ("installer").
struct SecProgram {
  std::string ID{};    // "sec/<n>" by its place in the report
  std::string Key{};   // product id, "hidden:<vendor key>" or "installer"
  std::string Name{};
  std::string Vendor{};  // sent when set
  std::string Desc{};    // sent when set
  std::string Kind{};    // "program", "hidden" or "installer"
  bool Installed = false;
  std::string Uninstaller{};  // the maker's uninstaller found (sent when set)
  std::vector<Target> Paths{};
  std::vector<std::string> Locked{};  // drivers: shown, never removed
  int64_t Size = 0;
  int64_t Files = 0;
  bool Running = false;
  bool Checked = false;
  bool Selectable = false;
  std::string Note{};  // sent when set
  bool HasIcon = false;
  std::string icon{};                  // the application whose icon is shown; not sent
  std::vector<std::string> labels{};   // its launch job labels; not sent
  const secProduct* product = nullptr;  // its table row; none for hidden and installer programs
  // Windows only: the uninstall registration a program was found by, whether
  // its uninstaller runs after all others, and whether removing its files
  // needs administrator rights. Not sent.
  std::shared_ptr<const uninstEntry> winEntry{};
  bool last = false;
  bool needAdmin = false;
};

struct SecReport {
  int64_t ID = 0;
  std::vector<SecProgram> Programs{};
  std::vector<Cert> Certs{};
  int64_t Total = 0;  // Size of the checked programs
  bool FullDisk = false;
  bool Admin = false;      // set by the Windows variant
  bool NeedAdmin = false;  // set by the Windows variant
};

// Where a removal is: "uninstall" (makers' uninstallers), "clean" (what is
// left) or "done".
struct SecProgress {
  std::string Phase{};
  int Step = 0;
  int Total = 0;
  std::string Label{};
};

// The progress callback of a removal: (phase, step, total, label).
using SecProgressFunc = std::function<void(const std::string&, int, int, const std::string&)>;

struct SecResult {
  std::vector<std::string> Removed{};      // programs completely removed
  std::vector<std::string> Uninstalled{};  // programs whose maker's uninstaller ran
  std::vector<Skip> Failed{};              // name and reason, no path
  int64_t Bytes = 0;
  bool Reboot = false;      // a restart finishes the removal
  std::string Reason{};     // "automation" or "cancelled" after a failed Finder call
  std::string BackupDir{};  // set only by the Windows variant

  void setReason(std::string reason) { Reason = std::move(reason); }
};

// Whether something stands at path, a link counting as itself.
bool secExists(const std::string& path);

// Whether path is, or is a folder that holds at any depth, an entry called
// "npki" in any case: moving it would take the user's signing certificates
// along.
bool holdsNPKI(const std::string& path);

// A report of the programs find gives, numbered in order, with the
// certificates (filtered by securityCerts) that certs reads on a task of its
// own meanwhile, the total of the checked programs and the engine's next
// report id.
SecReport secReport(Engine& eng, const std::function<std::vector<SecProgram>()>& find,
                    const std::function<std::vector<Cert>()>& certs);

// The programs of report that ids name and that may be chosen, in report
// order.
std::vector<const SecProgram*> chosenPrograms(const SecReport& report, const std::vector<std::string>& ids);

// The maker a certificate's subject names (all compared in lower case), as a
// translation key; none when it is no security program's.
std::optional<std::string> certVendor(std::string_view name, std::string_view org, std::string_view unit);

// The certificates of security programs, their Vendor set (translated),
// stably sorted by Vendor. A local-host certificate is judged by its issuer.
std::vector<Cert> securityCerts(const std::vector<Cert>& certs);

void to_json(nlohmann::ordered_json& j, const SecProgram& p);
void to_json(nlohmann::ordered_json& j, const SecReport& r);
void to_json(nlohmann::ordered_json& j, const SecProgress& p);
void to_json(nlohmann::ordered_json& j, const SecResult& r);

}  // namespace sorvo::clean
