// Fuzzes the seed reader of the simulated Windows: no bytes may crash it,
// and a seed is applied wholly or not at all — one that does not decode
// leaves the system as it was. The uninstall entries it seeds then go
// through what reads their texts: the command-line and security-program
// routines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/win/environment.h"
#include "internal/clean/win/fake_win.h"
#include "internal/clean/win/uninstall.h"
#include "internal/clean/win/win_security.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto win = sorvo::clean::NewFakeWin();
  win->LoadSeedText(bytes);
  // Whatever was applied must answer every query.
  for (const char* root : {"HKCU", "HKLM"}) {
    auto subs = win->RegSubkeys(root, "Software");
    if (subs)
      for (const std::string& sub : *subs) {
        (void)win->RegValues(root, "Software\\" + sub);
        (void)win->RegKeyTime(root, "Software\\" + sub);
        (void)win->RegDeleteKey(root, "Software\\" + sub);
      }
  }
  const sorvo::clean::Env env = sorvo::clean::WinEnv("/fuzz-root");
  for (const sorvo::clean::uninstEntry& e : sorvo::clean::readUninstall(*win)) {
    (void)sorvo::clean::winSecMatch(e.DisplayName);
    (void)sorvo::clean::isSecFolder(e.InstallLocation);
    const std::string command = sorvo::clean::uninstallCommand(e);
    (void)sorvo::clean::cmdExe(env, command);
    (void)sorvo::clean::expandWinEnv(env, e.InstallLocation);
  }
  (void)win->RecycleBin();
  (void)win->Packages();
  // Seeded runs act on the simulated registry alone, whatever they name.
  std::vector<std::string> lines;
  for (const auto& [line, effect] : win->RunEffects) lines.push_back(line);
  for (const std::string& line : lines) (void)win->RunWait(line);
  // A text that cannot hold a JSON object never changes anything.
  if (bytes.find('{') == std::string_view::npos && (win->IsAdmin() || win->HasKey("HKCU", "Software"))) std::abort();
  return 0;
}
