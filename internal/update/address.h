#pragma once
// Where the updater may go: the maker's hosts and the checks every address
// from the update site or the feed passes before it is fetched or shown.

#include <string>
#include <string_view>
#include <vector>

namespace sorvo::update {

// Deployment values.
inline constexpr const char* kCheckURL = "https://sorvo.app/api/app/check";
inline constexpr const char* kFeedURL = "https://dl.sorvo.app/sorvo/downloads/program/update.json";
// The release-notes page whenever a source gives none that is acceptable.
inline constexpr const char* kProductPage = "https://sorvo.app/?from=sorvo";
inline constexpr const char* kProductHost = "sorvo.app";
// Release notes may live on these or their subdomains.
inline const std::vector<std::string> kSiteHosts = {"sorvo.app", "tovlab.kr"};
// Feeds and files come only from exactly these.
inline const std::vector<std::string> kDownloadHosts = {"sorvo.app", "tovlab.kr", "dl.sorvo.app", "dl.tovlab.kr"};

// The parts of an address the checks look at. ok is false when it does not
// parse as an absolute address.
struct URLParts {
  bool ok = false;
  std::string scheme;  // lower case
  std::string host;    // lower case, without port or IPv6 brackets
  std::string path;
  bool userInfo = false;  // a user name or password is present
};
URLParts parseURL(std::string_view url);

// HTTPS, no user name or password, and the host equal to one of hosts (or,
// with subdomains, ending in "." and one of them).
bool httpsHostIn(std::string_view url, const std::vector<std::string>& hosts, bool subdomains);

// "localhost", a loopback address or a private-network address.
bool isLocalHost(std::string_view host);

// The release-notes address when it is HTTPS on a site host, else the
// product page.
std::string acceptableNotes(std::string_view url);

// The product page's own front page in the interface language's folder
// ("/ja/" for "ja"); any other address, and languages without a folder,
// unchanged.
std::string notesForLang(const std::string& url, std::string_view lang);

}  // namespace sorvo::update
