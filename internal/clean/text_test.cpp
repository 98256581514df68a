#include "internal/clean/text.h"

#include <gtest/gtest.h>

namespace sorvo::clean {
namespace {

TEST(LowerCase, AsciiAndTheTwoLettersThatLowerToAscii) {
  EXPECT_EQ(lowerCase("Com.Apple.X"), "com.apple.x");
  EXPECT_EQ(lowerCase("\xE2\x84\xAA"), "k");  // KELVIN SIGN
  EXPECT_EQ(lowerCase("\xC4\xB0stanbul"), "istanbul");
  EXPECT_EQ(lowerCase("\xC3\x84\xFF"), "\xC3\x84\xFF");  // other bytes unchanged
}

}  // namespace
}  // namespace sorvo::clean
