// Feeds arbitrary bytes to the property-list decoder. Whatever the input, it
// must return a value or an error that wraps the format error, and never
// crash, hang or leak.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/plist/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvo;
  errors::ErrorOr<plist::Value> r = plist::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!r && !errors::Is(r.error(), plist::ErrFormat)) __builtin_trap();
  return 0;
}
