#include "internal/clean/mac/tool_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvo::clean {
namespace {

std::vector<std::string> allLines(std::string_view text, std::size_t longest) {
  std::vector<std::string> out;
  for (Lines lines(text, longest); auto line = lines.next();) out.emplace_back(*line);
  return out;
}

TEST(Lines, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  using V = std::vector<std::string>;
  EXPECT_EQ(allLines("", 10), V{});
  EXPECT_EQ(allLines("a\nb", 10), (V{"a", "b"}));
  EXPECT_EQ(allLines("a\r\n\nb\r", 10), (V{"a", "", "b"}));
  EXPECT_EQ(allLines("a\r\r\n", 10), (V{"a\r"}));
  EXPECT_EQ(allLines("mid\rline\n", 10), (V{"mid\rline"}));
}

TEST(Lines, LineOverTheLimitEndsTheReading) {
  using V = std::vector<std::string>;
  // The limit counts the line without its ending, so CRLF text gets the
  // same limit as LF text.
  EXPECT_EQ(allLines("1234\r\nok\n", 4), (V{"1234", "ok"}));
  EXPECT_EQ(allLines("ok\n12345\nnever\n", 4), (V{"ok"}));
  EXPECT_EQ(allLines("ok\n12345", 4), (V{"ok"}));
}

TEST(ParseDecimal, ReadsWholeSignedDecimals) {
  struct Case {
    std::string_view text;
    std::optional<int64_t> want;
  } cases[] = {
      {"523", 523},
      {"0", 0},
      {"007", 7},
      {"-9", -9},
      {"+12", 12},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"12a", std::nullopt},
      {" 12", std::nullopt},
      {"0x1f", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.want) << c.text;
}

TEST(SplitFields, SplitsAtRunsOfWhiteSpace) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(splitFields(""), V{});
  EXPECT_EQ(splitFields(" \t "), V{});
  EXPECT_EQ(splitFields("  a\tb \v\f c\r"), (V{"a", "b", "c"}));
  EXPECT_EQ(trimSpace("\t a b \r\n"), "a b");
}

}  // namespace
}  // namespace sorvo::clean
