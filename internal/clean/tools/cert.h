#pragma once
// A certificate of the system's certificate store, as the security tool of
// every system lists it.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sorvo::clean {

// One certificate of a keychain.
struct Cert {
  std::string Name{};      // subject common name          (json "name")
  std::string Issuer{};    // issuer common name           (json "issuer")
  std::string Vendor{};    // attributed vendor            (json "vendor", left out when empty)
  std::string Keychain{};  // "system" or "login"          (json "keychain")
  std::string SHA1{};      // 40 upper-case hex digits of the DER bytes (json "sha1")
  int64_t Expires = 0;     // end of validity, Unix seconds (json "expires")

  // Kept for attribution only; never serialised.
  std::string org{}, ou{}, iOrg{};
};

void to_json(nlohmann::ordered_json& j, const Cert& c);

}  // namespace sorvo::clean
