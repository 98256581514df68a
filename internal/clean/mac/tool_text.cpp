#include "internal/clean/mac/tool_text.h"

#include <charconv>

namespace sorvo::clean {

std::optional<std::string_view> Lines::next() {
  if (done_ || rest_.empty()) return std::nullopt;
  std::size_t end = rest_.find('\n');
  std::string_view line = rest_.substr(0, end);
  rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > longest_) {
    done_ = true;
    return std::nullopt;
  }
  return line;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordChar(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string_view nextField(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && isSpace(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !isSpace(rest[end])) ++end;
  std::string_view field = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return field;
}

std::vector<std::string_view> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::string_view f = nextField(text); !f.empty(); f = nextField(text)) fields.push_back(f);
  return fields;
}

std::optional<int64_t> parseDecimal(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  if (body.empty() || !isDigit(body.front())) return std::nullopt;
  // from_chars takes a minus sign but not a plus sign.
  std::string_view number = text.front() == '+' ? body : text;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return value;
}

}  // namespace sorvo::clean
