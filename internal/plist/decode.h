#pragma once
// The two decoders behind Decode. Both take the whole document and return a
// value or an error wrapping ErrFormat; neither keeps state between calls.

#include <string_view>

#include "internal/plist/plist.h"

namespace sorvo::plist {

// "plist 형식이 아닙니다: <detail>", recognisable as ErrFormat.
inline errors::Error formatError(std::string_view detail) { return errors::Wrap(ErrFormat, detail); }

// Nesting deeper than this many containers below the top value is refused,
// in both encodings.
inline constexpr int kMaxDepth = 64;

// doc begins with "<" (byte-order mark and blank space already dropped).
errors::ErrorOr<Value> decodeXML(std::string_view doc);

// doc begins with "bplist00".
errors::ErrorOr<Value> decodeBinary(std::string_view doc);

}  // namespace sorvo::plist
