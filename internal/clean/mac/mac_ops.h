#pragma once
// The operations only macOS has, beside the shared System: launchd,
// background items, keychains, the Finder, application icons and use, and the
// validator of property lists. The macOS adapter implements them, and so does
// the recording FakeMac; the macOS rules and tools reach them through macOps.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/mac/mac_records.h"
#include "internal/clean/system.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

// Implementations must allow BadPlists, LastUsed and AppIcon to be called
// from several threads at once; the other operations are called by one
// cleaning or removal at a time.
class MacOps {
 public:
  virtual ~MacOps() = default;

  // The icon of an application bundle as PNG bytes, or "" when it has none.
  virtual std::string AppIcon(const std::string& path) = 0;
  // The registered login and background items; nullopt when the database
  // could not be read (callers then keep what they read before).
  virtual std::optional<std::vector<BTMItem>> BackgroundItems() = 0;
  // For each property list that fails validation, path -> the validator's
  // message. Files that pass are absent.
  virtual std::map<std::string, std::string> BadPlists(const std::vector<std::string>& paths) = 0;
  // Unloads a job from the user's GUI domain; failures are silent.
  virtual void Bootout(const std::string& label) = 0;
  // The certificates of the system and the login keychain, system first.
  virtual std::vector<Cert> Certs() = 0;
  // Moves paths to the Trash through the Finder, which may ask for an
  // administrator password. The error is about the call as a whole: callers
  // check each path afterwards.
  virtual errors::Error FinderTrash(const std::vector<std::string>& paths) = 0;
  // Terminates the user's processes whose executable lies at or below one
  // of paths.
  virtual void KillUnder(const std::vector<std::string>& paths) = 0;
  // When the application at path was last used; TimePoint{} when unknown.
  virtual TimePoint LastUsed(const std::string& path) = 0;
  // A fresh reading of both launchd domains.
  virtual LaunchInfo LaunchStatus() = 0;
  // Opens path with the system's opener and waits until it exits.
  virtual errors::Error OpenWait(const std::string& path) = 0;
  // Enables (on) or disables a launchd job in domain "gui" or "system"; an
  // error wrapping errCancelled when the user dismissed the prompt.
  virtual errors::Error SetLaunch(const std::string& domain, const std::string& label,
                                  const std::string& path, bool on) = 0;
};

// The overrides of every MacOps operation, declared once for all
// implementations.
#define SORVO_MAC_OPS_OVERRIDES                                                                         \
  std::string AppIcon(const std::string& path) override;                                                \
  std::optional<std::vector<::sorvo::clean::BTMItem>> BackgroundItems() override;                       \
  std::map<std::string, std::string> BadPlists(const std::vector<std::string>& paths) override;         \
  void Bootout(const std::string& label) override;                                                      \
  std::vector<::sorvo::clean::Cert> Certs() override;                                                   \
  ::sorvo::errors::Error FinderTrash(const std::vector<std::string>& paths) override;                   \
  void KillUnder(const std::vector<std::string>& paths) override;                                       \
  ::sorvo::clean::TimePoint LastUsed(const std::string& path) override;                                 \
  ::sorvo::clean::LaunchInfo LaunchStatus() override;                                                   \
  ::sorvo::errors::Error OpenWait(const std::string& path) override;                                    \
  ::sorvo::errors::Error SetLaunch(const std::string& domain, const std::string& label,                 \
                                   const std::string& path, bool on) override

// The macOS operations of sys; null when sys is another system's.
MacOps* macOps(System* sys);
std::shared_ptr<MacOps> macOps(const std::shared_ptr<System>& sys);

}  // namespace sorvo::clean
