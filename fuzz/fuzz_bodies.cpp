// Fuzzes what reads the page's request bodies and the checks of a request's
// Host and Origin: no bytes may crash them, a body over its limit is never
// taken, and only this server's own address passes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/server/bodies.h"
#include "internal/server/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvo::server;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (size_t limit : {size, size ? size - 1 : 0}) {
    const bool fits = size <= limit;
    if (decodeCleanReq(bytes, limit) && !fits) std::abort();
    if (decodePathReq(bytes, limit) && !fits) std::abort();
    if (decodeToggleReq(bytes, limit) && !fits) std::abort();
    if (decodeLogin(bytes, limit) && !fits) std::abort();
  }
  constexpr std::string_view addr = "127.0.0.1:8080";
  if (hostOK(addr, bytes) && bytes != addr && bytes != "localhost:8080") std::abort();
  if (originOK(addr, bytes) && bytes != "http://127.0.0.1:8080" && bytes != "http://localhost:8080" && bytes != addr &&
      bytes != "localhost:8080")
    std::abort();
  if (tokenEqual(bytes, "0123456789abcdef") != (bytes == "0123456789abcdef")) std::abort();
  return 0;
}
