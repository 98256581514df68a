#include "internal/clean/index.h"

#include <cstddef>

#include "internal/clean/guard.h"
#include "internal/clean/text.h"

namespace sorvo::clean {

namespace {

using WordSet = std::set<std::string_view, std::less<>>;

// Words that may stand first in a reverse-domain identifier.
bool isDomainWord(std::string_view w) {
  static const WordSet words{
      "com",   "net",   "org",     "io",  "co",  "us",  "jp",   "kr",  "ru",   "de",     "uk",
      "me",    "app",   "dev",     "ai",  "tv",  "fr",  "cn",   "ch",  "nl",   "se",     "no",
      "fi",    "dk",    "it",      "es",  "pl",  "cz",  "at",   "be",  "ca",   "au",     "nz",
      "in",    "br",    "mx",      "tw",  "hk",  "sg",  "info", "biz", "pro",  "xyz",    "cc",
      "ly",    "gg",    "is",      "so",  "to",  "fm",  "im",   "sh",  "tech", "studio", "design",
      "cloud", "games", "company", "edu", "gov", "mil", "int",  "eu",  "asia", "ws",     "la",
      "vn",    "th",    "id",      "my",  "ph",  "ua",  "by",   "kz",  "il",   "tr",     "gr",
      "pt",    "ro",    "hu",      "sk",  "bg",  "hr",  "si",   "lt",  "lv",   "ee"};
  return words.contains(w);
}

// Two-component prefixes under which many unrelated makers publish, so that
// the vendor is the third component.
bool isSharedHost(std::string_view prefix) {
  static const WordSet hosts{"com.github",      "io.github",   "com.googlecode", "net.sourceforge",
                             "org.sourceforge", "com.gitlab",  "io.gitlab",      "com.bitbucket",
                             "com.electron",    "com.tauri",   "com.example",    "com.yourcompany",
                             "com.mycompany",   "com.company", "org.python",     "org.pythonmac",
                             "com.unity3d",     "com.unity",   "org.qt-project", "com.qtproject"};
  return hosts.contains(prefix);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// n hex digits at the front of s, which then loses them.
bool takeHex(std::string_view& s, size_t n) {
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!isHexDigit(s[i])) return false;
  s.remove_prefix(n);
  return true;
}

// ^[0-9a-fA-F]{8,}$
bool isHex(std::string_view s) {
  if (s.size() < 8) return false;
  for (char c : s)
    if (!isHexDigit(c)) return false;
  return true;
}

// ^[A-Z0-9]{10}\.
bool hasTeamPrefix(std::string_view s) {
  if (s.size() < 11 || s[10] != '.') return false;
  for (char c : s.substr(0, 10))
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The first n components of parts joined with dots.
std::string head(const std::vector<std::string_view>& parts, size_t n) {
  return join(std::vector<std::string_view>(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n)),
              ".");
}

}  // namespace

bool isGeneric(std::string_view w) {
  static const WordSet words{
      "mac",     "macos",     "osx",         "app",       "apps",       "client",        "desktop",
      "helper",  "agent",     "launcher",    "plist",     "savedstate", "binarycookies", "main",
      "service", "services",  "daemon",      "extension", "ext",        "shareext",      "widget",
      "widgets", "plugin",    "plugins",     "framework", "group",      "shared",        "share",
      "common",  "core",      "lib",         "sdk",       "updater",    "update",        "installer",
      "login",   "loginitem", "loginhelper", "xpc",       "storage",    "data",          "default",
      "pro",     "lite",      "free",        "beta",      "dev",        "debug",         "release"};
  return words.contains(w);
}

bool isUUID(std::string_view s) {
  if (!takeHex(s, 8)) return false;
  for (size_t group : {4, 4, 4, 12}) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    if (!takeHex(s, group)) return false;
  }
  return s.empty();
}

std::string normName(std::string_view s) {
  std::string out;
  for (char c : lowerCase(s))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

std::string cleanID(std::string_view s) {
  for (std::string_view suffix : {".plist", ".savedState", ".binarycookies", ".lockfile"})
    if (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  if (hasTeamPrefix(s)) s.remove_prefix(11);
  if (s.starts_with("group.")) s.remove_prefix(6);
  std::vector<std::string_view> kept;
  for (std::string_view part : split(s, '.'))
    if (!part.empty() && !isUUID(part) && !(part.size() >= 12 && isHex(part))) kept.push_back(part);
  return join(kept, ".");
}

bool looksLikeID(std::string_view s) {
  std::string lower = lowerCase(s);
  auto parts = split(lower, '.');
  if (parts.size() < 2 || !isDomainWord(parts[0])) return false;
  for (std::string_view p : parts)
    if (p.empty() || p.find_first_of(" /") != std::string_view::npos) return false;
  return true;
}

std::string vendorOf(std::string_view id) {
  std::string lower = lowerCase(id);
  auto parts = split(lower, '.');
  if (parts.size() < 2) return lower;
  if (parts.size() >= 3 && isSharedHost(head(parts, 2))) return head(parts, 3);
  return head(parts, 2);
}

std::vector<std::string> meaningful(std::string_view id) {
  // Empty components are kept: ".com.foo" starts with an empty one, not
  // with the domain word.
  auto parts = split(id, '.');
  size_t from = parts.size() >= 2 && isDomainWord(lowerCase(parts[0])) ? 1 : 0;
  return std::vector<std::string>(parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end());
}

std::pair<std::string, std::string> productOf(std::string_view id) {
  std::vector<std::string> m = meaningful(id);
  if (m.empty()) return {std::string(id), ""};
  std::string first = lowerCase(split(id, '.').front());
  if (!isDomainWord(first) || m.size() == 1) return {m[0], ""};
  std::string vendor = m[0];
  size_t skip = 1;
  if (m.size() > 2 && isSharedHost(first + "." + lowerCase(m[0]))) {
    vendor = m[1];
    skip = 2;
  }
  for (size_t i = skip; i < m.size(); ++i)
    if (!isGeneric(lowerCase(m[i])) && normName(m[i]).size() > 1) return {m[i], vendor};
  return {vendor, ""};
}

std::string runningApp(std::string_view path) {
  auto at = path.rfind(".app/");
  if (at == std::string_view::npos || at == 0) return {};
  if (path.substr(at + 5).starts_with("Contents/Developer/")) return {};
  return std::string(path.substr(0, at + 4));
}

bool dataBundle(std::string_view path, std::string_view home) {
  return path.starts_with(std::string(home) + "/Library/") || path.starts_with("/Users/Shared/");
}

void Installed::AddID(std::string_view id) {
  std::string key = lowerCase(cleanID(trimSpace(id)));
  if (key.empty() || ids.contains(key)) return;
  ids.insert(key);
  auto comps = split(key, '.');
  for (size_t n = 1; n <= comps.size(); ++n) prefixes.insert(head(comps, n));
  if (comps.size() >= 2) vendors.insert(vendorOf(key));
  for (const std::string& c : meaningful(key)) {
    std::string w = normName(c);
    if (w.size() > 2 && !isGeneric(w)) parts.push_back(std::move(w));
  }
  blob += "|" + normName(key);
}

void Installed::AddName(std::string_view name) {
  std::string w = normName(name);
  if (w.size() < 3 || names.contains(w)) return;
  blob += "|" + w;
  names.insert(std::move(w));
}

void Installed::AddRunning(const Running* running) {
  if (!running) return;
  for (const std::string& id : running->ids) AddID(id);
  for (const std::string& name : running->names) AddName(name);
}

void Installed::AddDataBundle(std::string_view id, std::string_view name) {
  std::string key = lowerCase(cleanID(trimSpace(id)));
  if (key.empty() || key.find('.') == std::string::npos || !UsesID(key)) return;
  AddID(id);
  if (!name.empty()) AddName(name);
}

bool Installed::UsesID(std::string_view id) const {
  std::string key = lowerCase(cleanID(id));
  if (key.empty() || isAppleName(key) || ids.contains(key) || prefixes.contains(key)) return true;
  auto comps = split(key, '.');
  // A sub-identifier of an installed app, such as com.foo.bar.helper.
  for (size_t n = comps.size() - 1; n >= 2; --n)
    if (ids.contains(head(comps, n))) return true;
  if (comps.size() >= 2 && vendors.contains(vendorOf(key))) return true;
  for (const std::string& c : meaningful(id)) {
    std::string w = normName(c);
    if (w.size() > 2 && !isGeneric(w) && names.contains(w)) return true;
  }
  return false;
}

bool Installed::HasID(std::string_view id) const { return ids.contains(lowerCase(cleanID(trimSpace(id)))); }

bool Installed::UsesName(std::string_view name) const {
  std::string w = normName(name);
  if (w.size() <= 3) return true;  // too short to judge
  if (blob.find(w) != std::string::npos) return true;
  for (const std::string& n : names)
    if (n.size() > 3 && w.find(n) != std::string::npos) return true;
  for (const std::string& p : parts)
    if (p.size() > 3 && w.find(p) != std::string::npos) return true;
  return false;
}

Installed NewInstalled(const std::vector<std::string>& ids, const std::vector<std::string>& names) {
  Installed in;
  for (const std::string& id : ids) in.AddID(id);
  for (const std::string& name : names) in.AddName(name);
  return in;
}

std::string Running::Uses(std::string_view s) const {
  return !s.empty() && runs(s) ? std::string(s) : std::string();
}

bool Running::runs(std::string_view s) const {
  std::string key = lowerCase(cleanID(s));
  if (key.find('.') == std::string::npos) {
    std::string w = normName(s);
    if (w.size() <= 3) return false;
    for (const std::string& n : names)
      if (w == n || w.starts_with(n) || (w.size() >= 5 && n.starts_with(w))) return true;
    return false;
  }
  // The identifier or one of its parents runs ...
  auto comps = split(key, '.');
  for (size_t n = comps.size(); n >= 2; --n)
    if (ids.contains(head(comps, n))) return true;
  // ... or one of its children (they sort right after key + ".").
  auto child = ids.lower_bound(key + ".");
  return child != ids.end() && child->starts_with(key + ".");
}

Running NewRunning(const std::vector<std::string>& ids, const std::vector<std::string>& names) {
  Running r;
  for (const std::string& id : ids) {
    std::string key = lowerCase(trimSpace(id));
    if (!key.empty()) r.ids.insert(std::move(key));
  }
  for (const std::string& name : names) {
    std::string w = normName(name);
    if (w.size() > 3 && !isGeneric(w)) r.names.insert(std::move(w));
  }
  return r;
}

}  // namespace sorvo::clean
