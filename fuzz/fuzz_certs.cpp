// Fuzzes the keychain certificate parser.
#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/clean/mac/certs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& cert : sorvo::clean::parseCerts(text, "login")) {
    if (cert.SHA1.size() != 40 || cert.Keychain != "login") __builtin_trap();
    for (char c : cert.SHA1)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) __builtin_trap();
  }
  if (ERR_peek_error() != 0) __builtin_trap();
  return 0;
}
