#include "internal/clean/mac/mac_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace sorvo::clean {
namespace {

TEST(BTMItemLabel, DropsALeadingDecimalNumber) {
  struct Case {
    const char* id;
    const char* want;
  } cases[] = {
      {"16.com.foo.agent", "com.foo.agent"},
      {"-3.com.foo", "com.foo"},
      {"+7.com.foo", "com.foo"},
      {"0.x", "x"},
      {"com.foo.agent", "com.foo.agent"},
      {".com.foo", ".com.foo"},        // dot at the first position
      {"+.com.foo", "+.com.foo"},      // a sign without digits
      {"+-5.com.foo", "+-5.com.foo"},  // two signs
      {"12a.com.foo", "12a.com.foo"},
      {"9223372036854775807.x", "x"},  // largest 64-bit value
      {"-9223372036854775808.x", "x"},
      {"9223372036854775808.x", "9223372036854775808.x"},  // out of range
      {"12", "12"},
      {"12.", ""},
  };
  for (const Case& c : cases) {
    BTMItem item;
    item.Identifier = c.id;
    EXPECT_EQ(item.Label(), c.want) << c.id;
  }
}

TEST(CertJSON, KeysInOrderVendorOnlyWhenSetPrivateFieldsNever) {
  Cert c{"Root CA", "Root CA", "", "system", "AB12", 1700000000, "Org", "Unit", "IssuerOrg"};
  EXPECT_EQ(
      nlohmann::ordered_json(c).dump(),
      R"({"name":"Root CA","issuer":"Root CA","keychain":"system","sha1":"AB12","expires":1700000000})");
  c.Vendor = "Acme";
  EXPECT_EQ(nlohmann::ordered_json(c).dump(),
            R"({"name":"Root CA","issuer":"Root CA","vendor":"Acme","keychain":"system","sha1":"AB12",)"
            R"("expires":1700000000})");
}

}  // namespace
}  // namespace sorvo::clean
