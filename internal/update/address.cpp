#include "internal/update/address.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace sorvo::update {

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct URLHandle {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> h{curl_url(), &curl_url_cleanup};

  // The part, or "" when the address has none.
  std::string get(CURLUPart part) const {
    char* v = nullptr;
    if (curl_url_get(h.get(), part, &v, 0) != CURLUE_OK || !v) return {};
    std::string s = v;
    curl_free(v);
    return s;
  }
};

bool set(URLHandle& u, std::string_view url) {
  if (!u.h || url.find('\0') != std::string_view::npos) return false;
  // Keep unknown schemes parseable: the checks, not the parser, refuse them.
  return curl_url_set(u.h.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

// Whether the part between the scheme's slashes and the path holds an "@".
// The parser takes any run of slashes there ("https:/@host" too), and an
// empty user name is not reported as a part.
bool authorityHasAt(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view authority = url.substr(colon + 1);
  authority.remove_prefix(std::min(authority.find_first_not_of('/'), authority.size()));
  return authority.substr(0, authority.find_first_of("/?#")).find('@') != std::string_view::npos;
}

constexpr std::pair<const char*, const char*> kNotesFolders[] = {
    {"en", "en"}, {"ja", "ja"}, {"zh-Hans", "zh-cn"}, {"zh-Hant", "zh-tw"},
    {"de", "de"}, {"fr", "fr"}, {"es", "es"},       {"pt-BR", "pt"},
};

}  // namespace

URLParts parseURL(std::string_view url) {
  URLParts p;
  URLHandle u;
  if (!set(u, url)) return p;
  p.scheme = lower(u.get(CURLUPART_SCHEME));
  p.host = lower(u.get(CURLUPART_HOST));
  if (p.host.size() >= 2 && p.host.front() == '[' && p.host.back() == ']') p.host = p.host.substr(1, p.host.size() - 2);
  p.path = u.get(CURLUPART_PATH);
  // An empty user name ("https://@host") is still user information.
  p.userInfo = !u.get(CURLUPART_USER).empty() || !u.get(CURLUPART_PASSWORD).empty() || authorityHasAt(url);
  p.ok = !p.scheme.empty() && !p.host.empty();
  return p;
}

bool httpsHostIn(std::string_view url, const std::vector<std::string>& hosts, bool subdomains) {
  URLParts p = parseURL(url);
  if (!p.ok || p.scheme != "https" || p.userInfo) return false;
  for (const std::string& h : hosts) {
    if (p.host == h) return true;
    if (subdomains && p.host.size() > h.size() + 1 && p.host.ends_with("." + h)) return true;
  }
  return false;
}

bool isLocalHost(std::string_view host) {
  if (lower(std::string(host)) == "localhost") return true;
  std::array<unsigned char, 16> a{};
  const std::string h(host);
  if (inet_pton(AF_INET, h.c_str(), a.data()) == 1) {
    return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168);
  }
  if (inet_pton(AF_INET6, h.c_str(), a.data()) != 1) return false;
  static constexpr std::array<unsigned char, 16> loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (a == loopback) return true;
  static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a.data(), mapped, 12) == 0) {
    char v4[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, a.data() + 12, v4, sizeof v4) && isLocalHost(v4);
  }
  return (a[0] & 0xfe) == 0xfc;  // unique local addresses, fc00::/7
}

std::string acceptableNotes(std::string_view url) {
  return httpsHostIn(url, kSiteHosts, true) ? std::string(url) : std::string(kProductPage);
}

std::string notesForLang(const std::string& url, std::string_view lang) {
  auto folder = std::find_if(std::begin(kNotesFolders), std::end(kNotesFolders),
                             [&](const auto& f) { return lang == f.first; });
  if (folder == std::end(kNotesFolders)) return url;
  URLHandle u;
  if (!set(u, url) || lower(u.get(CURLUPART_HOST)) != kProductHost) return url;
  if (std::string path = u.get(CURLUPART_PATH); !path.empty() && path != "/") return url;
  const std::string path = std::string("/") + folder->second + "/";
  if (curl_url_set(u.h.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) return url;
  std::string out = u.get(CURLUPART_URL);
  return out.empty() ? url : out;
}

}  // namespace sorvo::update
