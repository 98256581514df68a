// Fuzzes the shortcut reader: no bytes may crash it, read outside them, or
// hang it, with and without an ANSI decoder, and the string readers must
// hold at every offset.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/clean/win/lnk.h"

namespace {

std::string asIs(std::string_view bytes) { return std::string(bytes); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sorvo::clean::ansiDecoder = nullptr;
  (void)sorvo::clean::parseLnk(bytes);
  sorvo::clean::ansiDecoder = asIs;
  (void)sorvo::clean::parseLnk(bytes);
  // The first two bytes choose an offset and the flags for the string readers.
  if (size >= 2) {
    const std::string_view rest = bytes.substr(2);
    const std::size_t offset = data[0];
    (void)sorvo::clean::utf16At(rest, offset);
    (void)sorvo::clean::asciiAt(rest, offset);
    (void)sorvo::clean::lnkRelativePath(rest, offset, data[1]);
  }
  return 0;
}
