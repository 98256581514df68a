#pragma once
// Reads Apple property lists in both encodings: XML and binary ("bplist00").
// Input is treated as hostile: every read is bounds-checked, nesting is
// limited, reference cycles are caught, and every failure is an Error that
// wraps ErrFormat, so callers need a single test to recognise a bad file.
// Errors of the file system are returned as they come.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::plist {

// "Not a property list"; every decoding failure wraps it.
inline const errors::Error ErrFormat = errors::New("plist 형식이 아닙니다");

// Files larger than this are refused unread.
inline constexpr int64_t kMaxFileSize = int64_t{32} << 20;

struct Value;

// Null and fill objects decode to no value.
using None = std::monostate;
using Dictionary = std::map<std::string, Value, std::less<>>;
// Arrays and sets both decode to a list.
using Array = std::vector<Value>;
using Bytes = std::vector<uint8_t>;

// A point in time, to the nanosecond.
struct Date {
  int64_t Seconds = 0;  // since 1970-01-01 00:00:00 UTC, rounded down
  int32_t Nanos = 0;    // within that second, 0 to 999,999,999

  friend bool operator==(const Date&, const Date&) = default;
};

// One decoded value. Integers and UIDs are signed 64-bit; reals are doubles.
struct Value {
  std::variant<None, Dictionary, Array, std::string, int64_t, double, bool, Bytes, Date> v;

  // The value as a T, or nullptr when it holds another kind.
  template <class T>
  const T* As() const {
    return std::get_if<T>(&v);
  }

  friend bool operator==(const Value&, const Value&) = default;
};

// The member of d under key when it is a T, else nullptr; for example
// Get<std::string>(info, "CFBundleIdentifier").
template <class T>
const T* Get(const Dictionary& d, std::string_view key) {
  auto it = d.find(key);
  return it == d.end() ? nullptr : it->second.As<T>();
}

// Reads and decodes a whole file of at most kMaxFileSize bytes.
errors::ErrorOr<Value> ReadFile(const std::string& path);

// Decodes a property list held in memory, binary or XML by its first bytes.
errors::ErrorOr<Value> Decode(std::string_view bytes);

// The top-level dictionary of a file; any other top-level kind fails.
errors::ErrorOr<Dictionary> Dict(const std::string& path);

}  // namespace sorvo::plist
