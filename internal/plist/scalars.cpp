#include "internal/plist/scalars.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#if defined(__APPLE__)
#include <xlocale.h>
#else
#include <locale.h>
#endif

namespace sorvo::plist {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The digits as an unsigned number in base; nothing when empty, when a
// character is not a digit of that base, or on overflow.
std::optional<uint64_t> parseMagnitude(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    unsigned d;
    if (isDigit(c))
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'z')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'Z')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (d >= base) return std::nullopt;
    if (value > (std::numeric_limits<uint64_t>::max() - d) / base) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

// Whether s is a decimal number as Go writes one: digits with an optional
// fraction (either side of the point may be empty, not both) and exponent.
bool isDecimalReal(std::string_view s) {
  size_t i = 0, mantissaDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

// strtod in the "C" locale, so that the decimal point is always '.'
// whatever locale the process runs in.
double strtodC(const std::string& s) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(s.c_str(), nullptr, c);
}

// n decimal digits at s[pos...] as a number; -1 when one is not a digit or
// the number lies outside [min, max].
int fixedNumber(std::string_view s, size_t pos, size_t n, int min, int max) {
  int value = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (!isDigit(s[i])) return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value < min || value > max ? -1 : value;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

std::optional<int64_t> parseInteger(std::string_view s) {
  bool signed_ = false, negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    signed_ = true;
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') {
      base = 16;
      s.remove_prefix(2);
    } else if (p == 'o' || p == 'O') {
      base = 8;
      s.remove_prefix(2);
    } else if (p == 'b' || p == 'B') {
      base = 2;
      s.remove_prefix(2);
    } else {
      base = 8;
    }
  }
  std::optional<uint64_t> m = parseMagnitude(s, base);
  if (!m) return std::nullopt;
  constexpr uint64_t kSignedMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    if (*m > kSignedMax + 1) return std::nullopt;
    return static_cast<int64_t>(uint64_t{0} - *m);
  }
  // The unsigned reading takes no sign, so "+" rules it out.
  if (*m > kSignedMax && signed_) return std::nullopt;
  return static_cast<int64_t>(*m);
}

std::optional<double> parseReal(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
    return s[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equalsIgnoringCase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!isDecimalReal(body)) return std::nullopt;
  errno = 0;
  double value = strtodC(std::string(s));
  // ERANGE comes both for overflow (an infinity) and for underflow (zero or
  // a subnormal number); only overflow is a failure.
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}

std::optional<Bytes> decodeBase64(std::string_view s) {
  auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (isDigit(c)) return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (s.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    bool lastQuad = i + 4 == s.size();
    uint32_t bits = 0;
    int padding = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = s[i + j];
      int d = 0;
      if (c == '=' && lastQuad && j >= 2) {
        ++padding;
      } else {
        d = sextet(c);
        if (d < 0 || padding > 0) return std::nullopt;
      }
      bits = bits << 6 | static_cast<uint32_t>(d);
    }
    out.push_back(static_cast<uint8_t>(bits >> 16));
    if (padding < 2) out.push_back(static_cast<uint8_t>(bits >> 8));
    if (padding < 1) out.push_back(static_cast<uint8_t>(bits));
  }
  return out;
}

std::optional<Date> parseDate(std::string_view s) {
  constexpr size_t kDateTime = std::string_view("2006-01-02T15:04:05").size();
  if (s.size() < kDateTime) return std::nullopt;
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return std::nullopt;
  int year = fixedNumber(s, 0, 4, 0, 9999);
  int month = fixedNumber(s, 5, 2, 1, 12);
  int day = fixedNumber(s, 8, 2, 1, 31);
  int hour = fixedNumber(s, 11, 2, 0, 23);
  int minute = fixedNumber(s, 14, 2, 0, 59);
  int second = fixedNumber(s, 17, 2, 0, 59);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  namespace chr = std::chrono;
  chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                          chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return std::nullopt;
  s.remove_prefix(kDateTime);

  // Fractional seconds: any number of digits, kept to the nanosecond.
  int32_t nanos = 0;
  if (s.size() >= 2 && s[0] == '.' && isDigit(s[1])) {
    size_t n = 1;
    int32_t scale = 100'000'000;
    for (; n < s.size() && isDigit(s[n]); ++n) {
      nanos += (s[n] - '0') * scale;
      scale /= 10;
    }
    s.remove_prefix(n);
  }

  int offset = 0;
  if (s != "Z") {
    if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return std::nullopt;
    int hours = fixedNumber(s, 1, 2, 0, 23);
    int minutes = fixedNumber(s, 4, 2, 0, 59);
    if (hours < 0 || minutes < 0) return std::nullopt;
    offset = (hours * 60 + minutes) * 60 * (s[0] == '-' ? -1 : 1);
  }
  int64_t days = chr::sys_days{ymd}.time_since_epoch().count();
  int64_t seconds = days * 86'400 + hour * 3'600 + minute * 60 + second - offset;
  return Date{seconds, nanos};
}

std::optional<Date> dateSinceReference(double seconds) {
  constexpr int64_t kReferenceUnix = 978'307'200;  // 2001-01-01 00:00:00 UTC
  if (std::isnan(seconds) || std::fabs(seconds) > 1e12) return std::nullopt;
  double whole = std::floor(seconds);
  auto nanos = static_cast<int64_t>(std::llround((seconds - whole) * 1e9));
  auto unixSeconds = kReferenceUnix + static_cast<int64_t>(whole);
  if (nanos == 1'000'000'000) {
    ++unixSeconds;
    nanos = 0;
  }
  return Date{unixSeconds, static_cast<int32_t>(nanos)};
}

}  // namespace sorvo::plist
