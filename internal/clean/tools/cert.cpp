#include "internal/clean/tools/cert.h"

#include <nlohmann/json.hpp>

namespace sorvo::clean {

void to_json(nlohmann::ordered_json& j, const Cert& c) {
  j = nlohmann::ordered_json{{"name", c.Name}, {"issuer", c.Issuer}};
  if (!c.Vendor.empty()) j["vendor"] = c.Vendor;
  j["keychain"] = c.Keychain;
  j["sha1"] = c.SHA1;
  j["expires"] = c.Expires;
}

}  // namespace sorvo::clean
