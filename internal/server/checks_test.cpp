#include "internal/server/checks.h"

#include <gtest/gtest.h>

namespace sorvo::server {
namespace {

constexpr std::string_view kAddr = "127.0.0.1:5123";

TEST(HostOK, AcceptsOnlyThisServersAddress) {
  struct Case {
    std::string_view host;
    bool ok;
  } cases[] = {
      {"127.0.0.1:5123", true},      {"localhost:5123", true},   {"127.0.0.1", false},
      {"localhost", false},          {"localhost:5124", false},  {"127.0.0.1:51234", false},
      {"evil.com:5123", false},      {"0.0.0.0:5123", false},    {"localhost.:5123", false},
      {"LOCALHOST:5123", false},     {"[::1]:5123", false},      {"", false},
      {"xlocalhost:5123", false},    {"127.0.0.1:5123 ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hostOK(kAddr, c.host), c.ok) << c.host;
  EXPECT_FALSE(hostOK("", "127.0.0.1:5123"));
  EXPECT_FALSE(hostOK("", ""));
}

TEST(OriginOK, StripsOnlyThePlainHttpScheme) {
  struct Case {
    std::string_view origin;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:5123", true}, {"http://localhost:5123", true}, {"127.0.0.1:5123", true},
      {"null", false},                 {"https://127.0.0.1:5123", false}, {"http://evil.com", false},
      {"file://", false},              {"http://127.0.0.1:5123/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(originOK(kAddr, c.origin), c.ok) << c.origin;
}

TEST(TokenEqual, NeedsSameLengthAndBytes) {
  EXPECT_TRUE(tokenEqual("abc", "abc"));
  EXPECT_FALSE(tokenEqual("abd", "abc"));
  EXPECT_FALSE(tokenEqual("ab", "abc"));
  EXPECT_FALSE(tokenEqual("abcd", "abc"));
  EXPECT_FALSE(tokenEqual("", "abc"));
  EXPECT_TRUE(tokenEqual("", ""));
}

}  // namespace
}  // namespace sorvo::server
