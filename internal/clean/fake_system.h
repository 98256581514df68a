#pragma once
// An in-memory System: public fields configure what it answers and record
// what was asked of it. An all-empty FakeSystem is an empty machine whose
// Trash works. It serves the simulated Windows and Linux homes and the
// engine's tests. It takes no lock: its answering operations only read, and
// the recording ones are called by one cleaning or removal at a time.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/clean/system.h"

namespace sorvo::clean {

class FakeSystem : public System {
 public:
  std::string Home;                                           // the Trash is Home/.Trash
  std::vector<std::string> IDs;                               // bundle identifiers of installed apps
  std::vector<std::string> Names;                             // names of installed apps
  std::vector<std::string> RunIDs;                            // bundle identifiers of running apps
  std::vector<std::string> RunNames;                          // process names of running apps
  bool FullDisk = false;                                      // answer of FullDiskAccess
  std::map<std::string, std::string> Bad;                     // base name -> reason of failing property lists
  errors::Error TrashErr;                                     // when set, every Trash fails with it
  std::map<std::string, TimePoint> Used;                      // base name -> last use of apps
  errors::Error RemoveErr;                                    // when set, every FinderTrash fails with it
  LaunchInfo Launch;                                          // launchd state, returned and updated
  std::optional<std::vector<BTMItem>> BTM;                    // background items; nullopt: unreadable
  std::vector<std::string> Booted;                            // Bootout labels
  std::vector<std::string> Toggled;                           // SetLaunch calls as "domain/label=on"
  int BTMCalls = 0;                                           // BackgroundItems calls
  errors::Error SetErr;                                       // when set, every SetLaunch fails with it
  std::map<std::string, std::vector<std::string>> Uninstall;  // what "running" an uninstaller removes
  std::vector<std::string> Opened;                            // OpenWait paths
  std::vector<std::string> Killed;                            // KillUnder paths
  std::vector<Cert> CertList;                                 // answer of Certs
  std::vector<std::string> trashedTo;  // where successful Trash calls moved their paths

  std::string AppIcon(const std::string& path) override;
  std::optional<std::vector<BTMItem>> BackgroundItems() override;
  std::map<std::string, std::string> BadPlists(const std::vector<std::string>& paths) override;
  void Bootout(const std::string& label) override;
  std::vector<Cert> Certs() override;
  errors::Error FinderTrash(const std::vector<std::string>& paths) override;
  bool FullDiskAccess() override;
  clean::Installed Installed() override;
  void KillUnder(const std::vector<std::string>& paths) override;
  TimePoint LastUsed(const std::string& path) override;
  LaunchInfo LaunchStatus() override;
  errors::Error OpenWait(const std::string& path) override;
  clean::Running Running() override;
  errors::Error SetLaunch(const std::string& domain, const std::string& label, const std::string& path,
                          bool on) override;
  using System::Trash;
  errors::Error Trash(const HeldPath& path) override;

 private:
  std::string trashDir() const;
};

}  // namespace sorvo::clean
