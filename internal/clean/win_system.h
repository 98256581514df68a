#pragma once
// The Windows side of the platform: registry, app packages, Recycle Bin,
// commands and the administrator test. Only a simulated implementation
// exists (FakeWin); an engine without one leaves Engine::Win empty.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::clean {

// The operation needs administrator rights the process does not have.
inline const errors::Error errNeedAdmin = errors::New("관리자 권한이 필요합니다");
// The key, value or package does not exist.
inline const errors::Error errNotFound = errors::New("찾을 수 없습니다");
// A registry key could not be exported before its removal, so it stays.
inline const errors::Error errBackup = errors::New("백업 실패");

// Registry type codes the rule set reads and writes; a real adapter passes
// other codes through.
inline constexpr uint32_t kRegSZ = 1;
inline constexpr uint32_t kRegExpandSZ = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDWORD = 4;
inline constexpr uint32_t kRegQWORD = 11;

// One registry value.
struct RegValue {
  std::string Name{};  // as stored, letter case kept; "" for the default value
  uint32_t Type = kRegSZ;
  std::string Str{};           // data of a string-typed value
  uint64_t Num = 0;            // data of a DWORD or QWORD value
  std::vector<uint8_t> Bin{};  // data of a binary value

  bool operator==(const RegValue&) const = default;
};

// One installed app package, with the package manager's property names as
// its JSON keys.
struct AppxPackage {
  std::string Name{};             // "Name", e.g. Microsoft.WindowsCalculator
  std::string FullName{};         // "PackageFullName": identifies the package for removal
  std::string FamilyName{};       // "PackageFamilyName"
  std::string Publisher{};        // "Publisher", a distinguished name
  std::string InstallLocation{};  // "InstallLocation"
  bool NonRemovable = false;      // "NonRemovable": the system refuses removal
  bool IsFramework = false;       // "IsFramework": a framework, not an app
  int64_t SignatureKind = 0;      // "SignatureKind"

  bool operator==(const AppxPackage&) const = default;
};

// Roots are "HKCU" and "HKLM"; key paths are backslash-separated and matched
// without regard to case, as are value names. Writes and deletes under
// "HKLM" fail with errNeedAdmin unless the process is an administrator.
class WinSystem {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  virtual ~WinSystem() = default;

  // Empties the Recycle Bin for good.
  virtual errors::Error EmptyRecycleBin() = 0;
  virtual bool IsAdmin() = 0;
  virtual errors::ErrorOr<std::vector<AppxPackage>> Packages() = 0;
  struct Bin {
    int64_t bytes = 0;
    int64_t items = 0;
  };
  virtual Bin RecycleBin() = 0;
  // Exports the key with everything beneath it to a registry-editor file,
  // creating missing parent folders.
  virtual errors::Error RegBackup(const std::string& root, const std::string& key, const std::string& file) = 0;
  // Creates the key and any missing parents.
  virtual errors::Error RegCreateKey(const std::string& root, const std::string& key) = 0;
  // Deletes the key with all its subkeys and values.
  virtual errors::Error RegDeleteKey(const std::string& root, const std::string& key) = 0;
  virtual errors::Error RegDeleteValue(const std::string& root, const std::string& key, const std::string& name) = 0;
  // The key's last-write time; the zero time when it does not exist.
  virtual TimePoint RegKeyTime(const std::string& root, const std::string& key) = 0;
  virtual errors::Error RegSetBinary(const std::string& root, const std::string& key, const std::string& name,
                                     const std::vector<uint8_t>& data) = 0;
  virtual errors::Error RegSetDWORD(const std::string& root, const std::string& key, const std::string& name,
                                    uint32_t value) = 0;
  // The last path components of the key's immediate subkeys; fails when
  // the key does not exist.
  virtual errors::ErrorOr<std::vector<std::string>> RegSubkeys(const std::string& root, const std::string& key) = 0;
  // Every value of the key; fails when the key does not exist.
  virtual errors::ErrorOr<std::vector<RegValue>> RegValues(const std::string& root, const std::string& key) = 0;
  // Removes the package for the current user, or with allUsers for every
  // user (which needs administrator rights).
  virtual errors::Error RemovePackage(const std::string& fullName, bool allUsers) = 0;
  // Removes the provisioned copy of the package, so that new accounts do
  // not receive it (needs administrator rights).
  virtual errors::Error RemoveProvisioned(const std::string& name) = 0;
  // Runs a command line (an uninstaller) and waits until it ends.
  virtual errors::Error RunWait(const std::string& commandLine) = 0;
};

}  // namespace sorvo::clean
