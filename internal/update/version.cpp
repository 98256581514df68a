#include "internal/update/version.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sorvo::update {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  if (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// A decimal part; anything that is not all digits, or does not fit in 64
// bits, reads as 0.
int64_t partValue(std::string_view p) {
  if (p.empty()) return 0;
  int64_t v = 0;
  for (char c : p) {
    if (!isDigit(c)) return 0;
    const int digit = c - '0';
    if (v > (INT64_MAX - digit) / 10) return 0;
    v = v * 10 + digit;
  }
  return v;
}

std::vector<int64_t> parts(std::string_view text) {
  text = trimmed(text);
  text = text.substr(0, text.find_first_of("-+ "));
  std::vector<int64_t> out;
  for (std::string_view p : split(text, '.')) out.push_back(partValue(p));
  return out;
}

}  // namespace

bool validVersion(std::string_view text) {
  auto ps = split(trimmed(text), '.');
  if (ps.size() < 2 || ps.size() > 4) return false;
  for (std::string_view p : ps) {
    if (p.empty() || p.size() > 6) return false;
    for (char c : p)
      if (!isDigit(c)) return false;
  }
  return true;
}

bool Newer(std::string_view a, std::string_view b) {
  auto pa = parts(a), pb = parts(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    int64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace sorvo::update
