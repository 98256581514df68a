#pragma once
// Parsers for the texts of XML property-list elements, and the date
// arithmetic both encodings share. Each returns nothing when the text is not
// a valid value; the caller adds the error.

#include <optional>
#include <string_view>

#include "internal/plist/plist.h"

namespace sorvo::plist {

// s without leading and trailing ASCII white space.
std::string_view trimSpace(std::string_view s);

// A signed 64-bit integer with an optional sign and a base prefix ("0x"
// hexadecimal, "0o" or a leading "0" octal, "0b" binary, else decimal). An
// unsigned value above the signed range keeps its bits (2^64-1 gives -1).
std::optional<int64_t> parseInteger(std::string_view s);

// A decimal floating-point number, "inf", "infinity" or "nan" (any case),
// with an optional sign. Overflow fails; underflow gives zero.
std::optional<double> parseReal(std::string_view s);

// Standard Base64 with padding; s holds no white space.
std::optional<Bytes> decodeBase64(std::string_view s);

// An RFC 3339 date-time with "Z" or a numeric offset, such as
// "2024-03-01T12:00:00Z" or "2024-03-01T21:00:00.5+09:00".
std::optional<Date> parseDate(std::string_view s);

// The date that many seconds after 2001-01-01 00:00:00 UTC, the epoch of
// binary property lists; nothing for NaN or a magnitude above 10^12 seconds.
std::optional<Date> dateSinceReference(double seconds);

}  // namespace sorvo::plist
