// Fuzzes what the update site and the download feed send: no bytes may crash
// the decoders or the version and address checks applied to what they
// decode, and a feed that passes the rules only ever yields downloads inside
// the feed's own folder on the download host.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/update/address.h"
#include "internal/update/feed.h"
#include "internal/update/records.h"
#include "internal/update/version.h"

namespace {

using namespace sorvo::update;

void checkSite(std::string_view body) {
  auto site = decodeSiteAnswer(body);
  if (!site) return;
  (void)validVersion(site->Latest);
  (void)Newer(site->Latest, "2.1.3");
  (void)Newer("2.1.3", site->Latest);
  (void)notesForLang(acceptableNotes(site->URL), "ja");
  for (const File& f : site->Downloads) (void)httpsHostIn(f.URL, kDownloadHosts, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  checkSite(body);
  auto feed = decodeFeed(body);
  if (!feed || !valid(*feed)) return 0;
  constexpr std::string_view base = "https://dl.sorvo.app/sorvo/downloads/program/";
  for (const auto& file : downloads(*feed, std::string(base) + "update.json?x=1")) {
    if (!file.URL.starts_with(base) || file.URL.find("..") != std::string::npos) std::abort();
    if (!httpsHostIn(file.URL, kDownloadHosts, false)) std::abort();
  }
  return 0;
}
