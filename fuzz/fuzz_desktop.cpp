// Fuzzes the desktop-entry reader, the Exec-line splitter and the key
// editor: none may crash or hang on any bytes, and editing must keep what it
// set readable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/clean/linux/desktop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sorvo::clean::desktopEntry entry = sorvo::clean::parseDesktop(bytes);
  for (const auto& [key, value] : entry.keys) {
    (void)sorvo::clean::splitExec(value);
    (void)sorvo::clean::execProgram(value);
  }
  (void)sorvo::clean::execProgram(bytes);
  const std::string edited = sorvo::clean::setDesktopKeys(bytes, {{"Hidden", "true"}}, {{"X-GNOME-Autostart-enabled", "false"}});
  // A text without over-long lines must keep its entry, switched off.
  if (bytes.size() < 60000) {
    sorvo::clean::desktopEntry after = sorvo::clean::parseDesktop(edited);
    if (!after.hasEntry || after.enabled()) std::abort();
  }
  return 0;
}
