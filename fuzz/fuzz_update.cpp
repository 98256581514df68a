// Fuzzes the decoders of what the update site and the download feed send:
// no bytes may crash them, and a feed that passes the rules only ever yields
// downloads inside the feed's own folder on the download host.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/update/feed.h"
#include "internal/update/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)sorvo::update::decodeSiteAnswer(body);
  auto feed = sorvo::update::decodeFeed(body);
  if (!feed || !sorvo::update::valid(*feed)) return 0;
  constexpr std::string_view base = "https://dl.sorvo.app/sorvo/downloads/program/";
  for (const auto& file : sorvo::update::downloads(*feed, std::string(base) + "update.json?x=1")) {
    if (!file.URL.starts_with(base) || file.URL.find("..") != std::string::npos) std::abort();
  }
  return 0;
}
