#pragma once
// FakeSystem with the macOS operations: public fields configure what they
// answer and record what was asked of them, for the tests of the macOS rules
// and tools. Like FakeSystem it takes no lock.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/clean/fake_system.h"
#include "internal/clean/mac/mac_ops.h"

namespace sorvo::clean {

class FakeMac : public FakeSystem, public MacOps {
 public:
  std::map<std::string, std::string> Bad;                     // base name -> reason of failing property lists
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
  std::map<std::string, std::string> Icons;                   // bundle path -> PNG bytes of AppIcon

  SORVO_MAC_OPS_OVERRIDES;
};

}  // namespace sorvo::clean
