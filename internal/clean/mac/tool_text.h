#pragma once
// Reading the text that system tools print: lines under a length limit, white
// space, white-space-separated fields and decimal numbers. Everything here is
// byte-oriented and never reads outside the text it is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/clean/text.h"  // trimSpace

namespace sorvo::clean {

// Hands out the lines of a text one at a time. A line ends at a line feed; a
// carriage return just before it is dropped. A line longer than `longest`
// bytes (counted without its line ending) ends the reading, so one runaway
// line cannot make a parser hold or scan an unbounded amount of text.
class Lines {
 public:
  Lines(std::string_view text, std::size_t longest) : rest_(text), longest_(longest) {}

  // The next line, or nothing at the end of the text or at an over-long line.
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
  std::size_t longest_;
  bool done_ = false;
};

// Space, tab, line feed, vertical tab, form feed and carriage return.
bool isSpace(char c);

bool isDigit(char c);

// A letter, digit or underscore: what regular expressions call a word
// character (\w).
bool isWordChar(char c);

// The first white-space-separated field of `rest`, which is advanced past it;
// empty when no field is left.
std::string_view nextField(std::string_view& rest);

// All white-space-separated fields of the text.
std::vector<std::string_view> splitFields(std::string_view text);

// Runs a parse. The only exceptions a parse can meet are allocation
// failures; they end it with what it gathered instead of escaping to a caller
// that was promised a parser that never fails.
template <class Parse>
void guardedParse(Parse&& parse) noexcept {
  try {
    parse();
  } catch (...) {
  }
}

// The value of an optionally signed decimal integer that fills the whole text
// and fits in 64 bits; nothing otherwise.
std::optional<int64_t> parseDecimal(std::string_view text);

}  // namespace sorvo::clean
