#include "internal/update/version.h"

#include <gtest/gtest.h>

namespace sorvo::update {
namespace {

TEST(Version, Valid) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"2.1.3", true},     {"v2.1", true},        {" 2.1.3.4\n", true}, {"123456.0", true},
      {"2", false},        {"2.1.3.4.5", false},  {"2.1.3-beta", false}, {"1234567.0", false},
      {"2..1", false},     {"vv2.1", false},      {"2.x", false},        {"", false},
      {"dev", false},      {"2.1.", false},       {"+2.1", false},       {"２.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validVersion(c.text), c.valid) << c.text;
}

TEST(Version, Newer) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  } cases[] = {
      {"2.2.0", "2.1.9", true},   {"2.1.9", "2.2.0", false}, {"2.1.3", "2.1.3", false},
      {"1.2", "1.2.0", false},    {"1.2.0", "1.2", false},   {"1.2.1", "1.2", true},
      {"v2.1.4", "2.1.3", true},  {"2.1.3-beta", "2.1.3", false}, {"2.1.4+build", "2.1.3", true},
      {"2.10", "2.9", true},      {"2.1.3", "dev", true},    {"dev", "2.1.3", false},
      {"2.x.1", "2.0.0", true},   {" 3 ", "2.9", true},      {"2.01", "2.1", false},
      // Parts are 64-bit: the largest reads as itself, one more as unreadable.
      {"1.9223372036854775807", "1.5", true}, {"1.9223372036854775808", "1.5", false},
      {"1.0009223372036854775807", "1.5", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace sorvo::update
