#include "internal/clean/mac/mac_records.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sorvo::clean {

namespace {

// Whether s reads as a decimal integer: an optional sign, at least one digit,
// nothing else, and a value within the 64-bit range.
bool isDecimalInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  const uint64_t limit = uint64_t{std::numeric_limits<int64_t>::max()} + (negative ? 1 : 0);
  return ec == std::errc() && end == s.data() + s.size() && magnitude <= limit;
}

}  // namespace

std::string BTMItem::Label() const {
  auto dot = Identifier.find('.');
  if (dot == std::string::npos || dot == 0) return Identifier;
  if (!isDecimalInteger(std::string_view(Identifier).substr(0, dot))) return Identifier;
  return Identifier.substr(dot + 1);
}

}  // namespace sorvo::clean
