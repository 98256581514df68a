#pragma once
// The security-programs tool on macOS: Korean banking and certificate
// plug-ins found from a fixed product table and from their makers' markers,
// the certificates they added to the keychains, and their removal (the
// makers' own uninstallers first, then what is left to the Trash).

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/platform.h"
#include "internal/clean/tools/security.h"

namespace sorvo::clean {

struct Engine;

// One product of the table. apps, paths, uninstallers and locked lie under
// the system root, home under the home folder. Texts are translation keys.
struct secProduct {
  std::string id, name, vendor, desc;
  std::vector<std::string> apps{}, paths{}, home{}, labels{}, uninstallers{}, locked{};
  bool vendorOnly = false;  // when installed, only the maker's uninstaller may remove it
  bool last = false;        // its uninstaller runs after all others
};

// One maker's markers. vendor is a translation key.
struct secMarker {
  std::string vendor;
  std::vector<std::string> prefixes{}, fragments{}, folders{};
};

const std::vector<secProduct>& secProducts();
const std::vector<secMarker>& secMarkers();
// The makers' own folders under the system root.
const std::vector<std::string>& secVendorFolders();

// The maker a lower-cased name points to: the first row whose identifier
// prefix begins it, or else whose name fragment it contains (fragments
// only when withFragments).
std::optional<std::string> markerVendor(std::string_view lower, bool withFragments = true);
// Whether a lower-cased file name is that of a security program's installer.
bool isInstallerName(std::string_view lower);

// The programs on this machine, in report order; the installers of
// Downloads only with full disk access.
std::vector<SecProgram> findSecurity(Engine& eng, bool fullDisk);

// The Finder's own files inside a folder, which do not make it non-empty.
bool secIgnorable(std::string_view name);

// Whether program's uninstaller is one its product lists, present and no link.
bool validUninstaller(const Engine& eng, const SecProgram& program);
// Whether the removal may move path: inside the system root or the home,
// never one of their shared folders, never a certificate folder nor one
// that holds one.
bool secSafe(const Engine& eng, const std::string& path);
// paths with every maker's folder whose entries are all chosen replaced by
// the folder itself, and without paths inside others; sorted.
std::vector<std::string> collapseParents(const Engine& eng, std::set<std::string> paths);

// The removal job: the chosen programs' uninstallers, then a fresh search
// and what is left of them to the Trash.
SecResult macRemoveSecurity(Engine& eng, const SecReport& report, const std::vector<std::string>& ids,
                            const SecProgressFunc& progress);

// The tool for the platform.
std::shared_ptr<SecurityTool> macSecurityTool();

}  // namespace sorvo::clean
