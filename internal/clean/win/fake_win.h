#pragma once
// The simulated Windows: an in-memory registry, package store and Recycle
// Bin, seeded from registry.json in a fake home. Public fields configure it
// and record what was done to it; nothing is ever written back to the seed.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/win_system.h"

namespace sorvo::clean {

class FakeWin : public WinSystem {
 public:
  // mu guards keys, names, Pkgs, Ran and Removed. The other fields are set
  // up before the engine runs; Admin and the bin are read under mu too, so
  // that a test may change them while a scan reads them.
  std::mutex mu;
  bool Admin = false;
  std::vector<AppxPackage> Pkgs;
  std::vector<std::string> Ran;      // every RunWait command line, in call order
  std::vector<std::string> Removed;  // full names, or "provisioned:" and the name
  // Actions RunWait performs for an exactly matching command line.
  std::map<std::string, std::function<void()>> RunEffects;
  errors::Error RunErr;  // returned by every RunWait
  int64_t BinSize = 0;
  int64_t BinCount = 0;
  bool Emptied = false;
  // Exports are written only inside this folder (made when missing), and
  // only through real folders: each from it down is opened without
  // following a link. Empty: from the root of the file system.
  std::string BackupHome;

  // Reads a seed file into the simulated system. A file that cannot be read
  // or decoded changes nothing and is not reported: the simulation then
  // starts empty. Its "runs" become RunEffects: running a command line named
  // there deletes the registry keys listed with it, as an uninstaller that
  // succeeds removes its registration (with the rights it asked for itself).
  void LoadSeed(const std::string& path);
  // LoadSeed of the seed file's text.
  void LoadSeedText(std::string_view text);
  // Creates the key path if needed and stores the value, replacing one
  // whose name differs only in case. A zero time means now.
  void SetValue(const std::string& root, const std::string& key, TimePoint time, const std::string& name, uint32_t type,
                const std::string& str, uint64_t num, const std::vector<uint8_t>& bin);
  // Creates the key path if needed, stamping the key with time (zero: now).
  void AddKey(const std::string& root, const std::string& key, TimePoint time);
  bool HasKey(const std::string& root, const std::string& key);

  errors::Error EmptyRecycleBin() override;
  bool IsAdmin() override;
  errors::ErrorOr<std::vector<AppxPackage>> Packages() override;
  Bin RecycleBin() override;
  errors::Error RegBackup(const std::string& root, const std::string& key, const std::string& file) override;
  errors::Error RegCreateKey(const std::string& root, const std::string& key) override;
  errors::Error RegDeleteKey(const std::string& root, const std::string& key) override;
  errors::Error RegDeleteValue(const std::string& root, const std::string& key, const std::string& name) override;
  TimePoint RegKeyTime(const std::string& root, const std::string& key) override;
  errors::Error RegSetBinary(const std::string& root, const std::string& key, const std::string& name,
                             const std::vector<uint8_t>& data) override;
  errors::Error RegSetDWORD(const std::string& root, const std::string& key, const std::string& name,
                            uint32_t value) override;
  errors::ErrorOr<std::vector<std::string>> RegSubkeys(const std::string& root, const std::string& key) override;
  errors::ErrorOr<std::vector<RegValue>> RegValues(const std::string& root, const std::string& key) override;
  errors::Error RemovePackage(const std::string& fullName, bool allUsers) override;
  errors::Error RemoveProvisioned(const std::string& name) override;
  errors::Error RunWait(const std::string& commandLine) override;

 private:
  struct fakeKey {
    std::map<std::string, RegValue> values;  // lower-cased name -> value
    TimePoint mod;                           // last-write time
  };
  // Called with mu held.
  fakeKey& ensure(const std::string& root, const std::string& key, TimePoint time);
  errors::Error needAdmin(const std::string& root);
  // Deletes the key with everything beneath it, whatever the rights.
  errors::Error eraseKey(const std::string& root, const std::string& key);

  std::map<std::string, fakeKey> keys;       // folded key name -> key
  std::map<std::string, std::string> names;  // folded key name -> key path as first spelled
};

// An empty simulated Windows: not administrator, no keys, no packages, an
// empty Recycle Bin.
std::shared_ptr<FakeWin> NewFakeWin();

// The folded form of a key: root and path lower-cased, backslashes trimmed
// from both ends of the path ("HKCU", "\Software\Acme\" -> hkcu\software\acme).
std::string fkey(const std::string& root, const std::string& key);

}  // namespace sorvo::clean
