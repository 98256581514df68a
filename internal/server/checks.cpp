#include "internal/server/checks.h"

#include <openssl/crypto.h>

namespace sorvo::server {

bool hostOK(std::string_view addr, std::string_view host) {
  if (addr.empty()) return false;
  if (host == addr) return true;
  auto colon = addr.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view port = addr.substr(colon);  // ":<port>"
  return host.size() == 9 + port.size() && host.starts_with("localhost") && host.substr(9) == port;
}

bool tokenEqual(std::string_view got, std::string_view want) {
  if (got.size() != want.size()) return false;
  return CRYPTO_memcmp(got.data(), want.data(), want.size()) == 0;
}

bool originOK(std::string_view addr, std::string_view origin) {
  if (origin.starts_with("http://")) origin.remove_prefix(7);
  return hostOK(addr, origin);
}

}  // namespace sorvo::server
