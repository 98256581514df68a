#pragma once
// The security-programs tool on Windows: the Korean banking and government
// plug-ins registered for uninstalling, the files their makers leave in the
// program and data folders, and their installers in Downloads; and their
// removal (the makers' uninstallers, then the registrations they left, after
// a backup, and the files to the Trash).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/platform.h"
#include "internal/clean/tools/security.h"

namespace sorvo::clean {

struct Engine;
struct uninstEntry;

// One row of the product table. vendor and desc are translation keys; an
// empty vendor leaves the maker to the registration's publisher.
struct winSecRow {
  std::string_view fragment, vendor, desc;
  bool last = false;  // its uninstaller runs after all others
};

// The row whose lower-case fragment the name holds, first in table order;
// none for certificate folders and for AhnLab's products other than its
// banking plug-ins (its antivirus, V3, is no plug-in).
const winSecRow* winSecMatch(std::string_view name);

// The maker (a translation key, "기타" for other makers) of a vendor folder
// named lower; none when it is no vendor's.
const char* winSecVendorFolder(std::string_view lower);
// Whether lower names a folder of AhnLab's banking plug-in inside the
// AhnLab folder.
bool isAhnLabSecFolder(std::string_view lower);
// Whether a lower-cased file name is that of a security program's installer.
bool isWinInstallerName(std::string_view lower);

// Whether some part of path, split at backslashes and slashes, names a
// security vendor's folder or product.
bool isSecFolder(std::string_view path);

// Whether this tool may remove path: inside a program, data or download
// folder, never one of those folders themselves, never inside the Windows
// folder, and never a certificate folder or one that holds one.
bool winSecSafe(const Env& env, const std::string& path);

// Whether the registration still has a way to remove its program: an
// installer package always has, another while its uninstaller is there (or
// cannot be judged, as for an empty uninstall string).
bool winKeepsUninstaller(const Env& env, const uninstEntry& entry);
// Whether the entry's own uninstaller can be run: it names one, and the
// registration keeps it.
bool winCanUninstall(const Env& env, const uninstEntry& entry);

// The security programs on the simulated machine, in report order:
// registered ones, the unlisted files of known makers, then the installers.
std::vector<SecProgram> winFindSecurity(Engine& eng);

// Where the certificates a scan lists come from; none gives none.
using CertSource = std::function<std::vector<Cert>()>;

// The report: the programs, with the certificates read meanwhile.
SecReport winScanSecurity(Engine& eng, const CertSource& certs);

// The removal job: the chosen programs' uninstallers (the connection
// services last), then a fresh search, the registrations left without an
// uninstaller (after their backup) and the files to the Trash.
SecResult winRemoveSecurity(Engine& eng, const SecReport& report, const std::vector<std::string>& ids,
                            const SecProgressFunc& progress);

// The tool for the platform.
std::shared_ptr<SecurityTool> winSecurityTool(CertSource certs = {});

}  // namespace sorvo::clean
