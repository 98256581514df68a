#include "internal/clean/fake_system.h"

#include <filesystem>
#include <system_error>

#include "internal/clean/fs/paths.h"
#include "internal/clean/fs/remove_tree.h"

namespace sorvo::clean {

std::string FakeSystem::trashDir() const { return joinPath({Home, ".Trash"}); }

std::string FakeSystem::AppIcon(const std::string&) { return {}; }

std::optional<std::vector<BTMItem>> FakeSystem::BackgroundItems() {
  ++BTMCalls;
  return BTM;
}

std::map<std::string, std::string> FakeSystem::BadPlists(const std::vector<std::string>& paths) {
  std::map<std::string, std::string> bad;
  for (const std::string& path : paths)
    if (auto it = Bad.find(baseName(path)); it != Bad.end()) bad[path] = it->second;
  return bad;
}

void FakeSystem::Bootout(const std::string& label) { Booted.push_back(label); }

std::vector<Cert> FakeSystem::Certs() { return CertList; }

errors::Error FakeSystem::FinderTrash(const std::vector<std::string>& paths) {
  if (RemoveErr) return RemoveErr;
  for (const std::string& path : paths) {
    auto held = HeldPath::resolve(path);
    if (!held) return errors::Wrap(errTrash, held.error().message());
    SORVO_TRY(moveToFolder(*held, trashDir()));
  }
  return {};
}

bool FakeSystem::FullDiskAccess() { return FullDisk; }

Installed FakeSystem::Installed() { return NewInstalled(IDs, Names); }

void FakeSystem::KillUnder(const std::vector<std::string>& paths) {
  Killed.insert(Killed.end(), paths.begin(), paths.end());
}

TimePoint FakeSystem::LastUsed(const std::string& path) {
  auto it = Used.find(baseName(path));
  return it == Used.end() ? TimePoint{} : it->second;
}

LaunchInfo FakeSystem::LaunchStatus() { return Launch; }

errors::Error FakeSystem::OpenWait(const std::string& path) {
  Opened.push_back(path);
  // The simulated uninstaller has run: what it would remove is gone.
  if (auto it = Uninstall.find(path); it != Uninstall.end()) {
    for (const std::string& victim : it->second) (void)removeTree(victim);
  }
  return {};
}

Running FakeSystem::Running() { return NewRunning(RunIDs, RunNames); }

errors::Error FakeSystem::SetLaunch(const std::string& domain, const std::string& label, const std::string&,
                                    bool on) {
  if (SetErr) return SetErr;
  Toggled.push_back(domain + "/" + label + "=" + (on ? "true" : "false"));
  LaunchState& state = (domain == "system" ? Launch.System : Launch.User)[label];
  state.Disabled = !on;
  state.Enabled = on;
  return {};
}

errors::Error FakeSystem::Trash(const HeldPath& path) {
  if (TrashErr) return TrashErr;
  SORVO_TRY_ASSIGN(std::string moved, moveToFolder(path, trashDir()));
  trashedTo.push_back(std::move(moved));
  return {};
}

}  // namespace sorvo::clean
