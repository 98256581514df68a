#include "internal/clean/mac/fake_mac.h"

#include "internal/clean/fs/paths.h"
#include "internal/clean/fs/remove_tree.h"

namespace sorvo::clean {

std::string FakeMac::AppIcon(const std::string& path) {
  auto it = Icons.find(path);
  return it == Icons.end() ? std::string() : it->second;
}

std::optional<std::vector<BTMItem>> FakeMac::BackgroundItems() {
  ++BTMCalls;
  return BTM;
}

std::map<std::string, std::string> FakeMac::BadPlists(const std::vector<std::string>& paths) {
  std::map<std::string, std::string> bad;
  for (const std::string& path : paths)
    if (auto it = Bad.find(baseName(path)); it != Bad.end()) bad[path] = it->second;
  return bad;
}

void FakeMac::Bootout(const std::string& label) { Booted.push_back(label); }

std::vector<Cert> FakeMac::Certs() { return CertList; }

errors::Error FakeMac::FinderTrash(const std::vector<std::string>& paths) {
  if (RemoveErr) return RemoveErr;
  // Like the simulated Finder of the fake home: a path that now leads
  // through a link is refused rather than followed.
  for (const std::string& path : paths) {
    auto held = HeldPath::open(path);
    if (!held) return errors::Wrap(errTrash, held.error().message());
    SORVO_TRY(moveToFolder(*held, trashDir()));
  }
  return {};
}

void FakeMac::KillUnder(const std::vector<std::string>& paths) { Killed.insert(Killed.end(), paths.begin(), paths.end()); }

TimePoint FakeMac::LastUsed(const std::string& path) {
  auto it = Used.find(baseName(path));
  return it == Used.end() ? TimePoint{} : it->second;
}

LaunchInfo FakeMac::LaunchStatus() { return Launch; }

errors::Error FakeMac::OpenWait(const std::string& path) {
  Opened.push_back(path);
  // The simulated uninstaller has run: what it would remove is gone.
  if (auto it = Uninstall.find(path); it != Uninstall.end()) {
    for (const std::string& victim : it->second) (void)removeTree(victim);
  }
  return {};
}

errors::Error FakeMac::SetLaunch(const std::string& domain, const std::string& label, const std::string&, bool on) {
  if (SetErr) return SetErr;
  Toggled.push_back(domain + "/" + label + "=" + (on ? "true" : "false"));
  LaunchState& state = (domain == "system" ? Launch.System : Launch.User)[label];
  state.Disabled = !on;
  state.Enabled = on;
  return {};
}

}  // namespace sorvo::clean
