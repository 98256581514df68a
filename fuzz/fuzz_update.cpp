// Fuzzes what the update site and the download feed send: no bytes may crash
// the decoders or the version and address checks applied to what they
// decode; a release-notes address that is shown always stays on the maker's
// sites, whatever the language; and a feed that passes the rules only ever
// yields downloads inside the feed's own folder on the download host, with
// plain file names and well-formed sizes and digests.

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

void require(bool ok) {
  if (!ok) std::abort();
}

void checkVersions(std::string_view v) {
  (void)validVersion(v);
  require(!Newer(v, v));
  require(!(Newer(v, "2.1.3") && Newer("2.1.3", v)));
}

void checkNotes(std::string_view url) {
  const std::string notes = acceptableNotes(url);
  require(httpsHostIn(notes, kSiteHosts, true));
  for (const char* lang : {"ko", "ja", "zh-Hant", "pt-BR"}) require(httpsHostIn(notesForLang(notes, lang), kSiteHosts, true));
}

void checkSite(std::string_view body) {
  auto site = decodeSiteAnswer(body);
  if (!site) return;
  checkVersions(site->Latest);
  checkNotes(site->URL);
  for (const File& f : site->Downloads) {
    if (!httpsHostIn(f.URL, kDownloadHosts, false)) continue;
    const URLParts p = parseURL(f.URL);
    require(p.ok && p.scheme == "https" && !p.userInfo);
  }
}

void checkFeed(std::string_view body) {
  auto feed = decodeFeed(body);
  if (!feed) return;
  checkVersions(feed->Version);
  checkNotes(feed->Notes);
  if (!valid(*feed)) return;
  constexpr std::string_view base = "https://dl.sorvo.app/sorvo/downloads/program/";
  for (const auto& file : downloads(*feed, std::string(base) + "update.json?x=1#y/z")) {
    require(file.URL.starts_with(base) && file.URL.find("..") == std::string::npos);
    require(httpsHostIn(file.URL, kDownloadHosts, false));
    require(!file.Name.empty() && file.Name.find('/') == std::string::npos && file.Name != ".");
    require(file.Bytes >= 1 && file.Bytes < (int64_t{1} << 30));
    require(file.SHA256.size() == 64 && file.SHA256.find_first_not_of("0123456789abcdef") == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  checkSite(body);
  checkFeed(body);
  return 0;
}
