#include "internal/clean/scan_items.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "internal/clean/guard.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

constexpr size_t npos = std::string_view::npos;

constexpr std::string_view kMeta = "*?[\\";

// The valid pattern component p as the one name it stands for, or none when
// it holds a "*", "?" or "[" that is not quoted.
std::optional<std::string> literalName(std::string_view p) {
  std::string name;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\')
      ++i;
    else if (p[i] == '*' || p[i] == '?' || p[i] == '[')
      return std::nullopt;
    name += p[i];
  }
  return name;
}

// The end of the character class that opens at p[i] ("["), just past its
// "]"; npos when the class is malformed (unclosed, empty, or a range or
// escape cut short).
size_t classEnd(std::string_view p, size_t i) {
  ++i;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
  bool any = false;
  while (i < p.size() && !(p[i] == ']' && any)) {
    if (p[i] == ']') return npos;  // an empty class
    if (p[i] == '\\' && ++i == p.size()) return npos;
    ++i;
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      i += 1;
      if (p[i] == '\\' && ++i == p.size()) return npos;
      ++i;
    }
    any = true;
  }
  return i < p.size() ? i + 1 : npos;
}

bool validComponent(std::string_view p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      if (++i == p.size()) return false;
    } else if (p[i] == '[') {
      size_t end = classEnd(p, i);
      if (end == npos) return false;
      i = end - 1;
    }
  }
  return true;
}

// Whether byte c belongs to the well-formed class p[begin, end).
bool inClass(std::string_view p, size_t begin, size_t end, unsigned char c) {
  size_t i = begin + 1;
  const bool negated = p[i] == '!' || p[i] == '^';
  if (negated) ++i;
  bool hit = false;
  while (i < end - 1) {
    if (p[i] == '\\') ++i;
    unsigned char lo = static_cast<unsigned char>(p[i++]), hi = lo;
    if (i + 1 < end - 1 && p[i] == '-') {
      ++i;
      if (p[i] == '\\') ++i;
      hi = static_cast<unsigned char>(p[i++]);
    }
    if (lo <= c && c <= hi) hit = true;
  }
  return hit != negated;
}

// Whether name matches the valid pattern component p. A star is retried at
// each later position of name when the rest fails to match.
bool matchComponent(std::string_view p, std::string_view name) {
  size_t pi = 0, si = 0, starP = npos, starS = 0;
  while (si < name.size()) {
    if (pi < p.size()) {
      const char c = p[pi];
      if (c == '*') {
        starP = ++pi;
        starS = si;
        continue;
      }
      if (c == '?') {
        ++pi;
        ++si;
        while (si < name.size() && (static_cast<unsigned char>(name[si]) & 0xC0) == 0x80) ++si;  // one character
        continue;
      }
      if (c == '[') {
        const size_t end = classEnd(p, pi);
        if (inClass(p, pi, end, static_cast<unsigned char>(name[si]))) {
          pi = end;
          ++si;
          continue;
        }
      } else if (c == '\\' ? p[pi + 1] == name[si] : c == name[si]) {
        pi += c == '\\' ? 2 : 1;
        ++si;
        continue;
      }
    }
    if (starP == npos) return false;
    pi = starP;
    si = ++starS;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::string joinName(const std::string& base, std::string_view name) {
  if (base.empty()) return std::string(name);
  if (base == "/") return "/" + std::string(name);
  return base + "/" + std::string(name);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void raiseNewest(Item& item, const Measurement& m) {
  if (m.Newest && *m.Newest > item.newest) item.newest = *m.Newest;
}

// The user-data words are compared with lower-cased names.
bool namesUserData(std::string_view name) {
  static constexpr std::string_view words[] = {"autosave", "backup",    "project", "document", "savegame",
                                               "saves",    "recording", "export",  "library",  "archive"};
  const std::string lower = lowerCase(name);
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

}  // namespace

std::optional<Mode> modeFor(const DirEntry& entry) {
  if (entry.isDir()) return ModeContents;
  if (entry.isRegular()) return ModeWhole;
  return std::nullopt;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> glob(std::string_view pattern) {
  std::vector<std::string_view> components;
  for (std::string_view c : split(pattern, '/')) {
    if (c.empty()) continue;
    if (!validComponent(c)) return {};
    components.push_back(c);
  }
  if (components.empty()) return {};
  std::vector<std::string> found{pattern.starts_with('/') ? "/" : ""};
  for (std::string_view c : components) {
    std::vector<std::string> next;
    for (const std::string& base : found) {
      // A literal component is joined, not searched for: the folder above
      // it need not be readable.
      if (auto name = literalName(c)) {
        next.push_back(joinName(base, *name));
        continue;
      }
      auto names = listNames(base.empty() ? "." : base);
      if (!names) continue;
      for (const std::string& name : *names)
        if (matchComponent(c, name)) next.push_back(joinName(base, name));
    }
    found = std::move(next);
  }
  std::erase_if(found, [](const std::string& p) { return !exists(p); });
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::string patternUnder(std::string_view folder, std::string_view pattern) {
  std::string quoted;
  for (char c : folder) {
    if (kMeta.find(c) != npos) quoted += '\\';
    quoted += c;
  }
  return joinPath({quoted, pattern});
}

std::vector<std::string> chromiumSet(const std::vector<std::string>& cacheRoots, std::string_view profileRoot) {
  std::vector<std::string> patterns(cacheRoots);
  const std::string root(profileRoot);
  for (const char* perProfile :
       {"Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache", "Service Worker/ScriptCache"})
    patterns.push_back(root + "/*/" + perProfile);
  for (const char* shared : {"GrShaderCache", "GraphiteDawnCache", "ShaderCache"})
    patterns.push_back(root + "/" + shared);
  return patterns;
}

std::vector<Item> scanBrowserSet(Ctx& ctx, const std::vector<Browser>& browsers, const PatternResolver& resolve) {
  // Every browser's folders are found first and measured together.
  std::vector<std::vector<std::string>> folders(browsers.size());
  std::vector<std::string> all;
  for (size_t b = 0; b < browsers.size(); ++b) {
    std::set<std::string> seen;
    for (const std::string& pattern : browsers[b].Patterns)
      for (std::string& match : glob(resolve(pattern)))
        if (seen.insert(match).second && isFolder(match)) folders[b].push_back(std::move(match));
    all.insert(all.end(), folders[b].begin(), folders[b].end());
  }
  const std::vector<Measurement> measured = measureEach(all);
  std::vector<Item> items;
  size_t next = 0;
  for (size_t b = 0; b < browsers.size(); ++b) {
    Item item{.Name = i18n::T(browsers[b].Name), .Checked = true, .InUse = browsers[b].InUse};
    int64_t denied = 0;
    for (std::string& folder : folders[b]) {
      const Measurement& m = measured[next++];
      denied += m.Denied;
      if (m.Bytes <= 0) continue;
      item.Size += m.Bytes;
      item.Files += m.Files;
      raiseNewest(item, m);
      item.Paths.push_back(Target{.Path = std::move(folder), .Size = m.Bytes, .Mode = ModeContents});
    }
    ctx.addDenied(static_cast<int>(denied));
    if (!item.Paths.empty()) {
      item.Detail = placesDetail(ctx, item);
      markRunning(ctx, item);
      items.push_back(std::move(item));
    } else if (denied > 0 && !ctx.FullDisk) {
      items.push_back(lockedItem(std::move(item.Name)));
    }
  }
  return items;
}

std::optional<Item> tempItem(Ctx& ctx, const std::string& dir, std::string_view label) {
  // A temporary folder set to the home, or above it, holds the user's own
  // folders: nothing in it is temporary junk.
  const std::string real = resolvedPath(dir), home = resolvedPath(ctx.Env.Home);
  if (!ctx.Env.Home.empty() && (real == home || isInside(home, real))) return std::nullopt;
  const TimePoint now = ctx.now();
  const uid_t me = ::getuid();
  Item item{.Detail = ctx.tilde(dir), .Checked = true};
  for (const DirEntry& e : ctx.list(dir)) {
    const std::string lower = lowerCase(e.Name);
    if (e.Name.starts_with('.') || isAppleName(lower) || lower == "temporaryitems") continue;
    const std::string path = joinName(dir, e.Name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != me) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    const Measurement m = measure(path);
    ctx.addDenied(static_cast<int>(m.Denied));
    if (m.Bytes <= 0 || !m.Newest || now - *m.Newest < kTempMinAge) continue;
    item.Size += m.Bytes;
    item.Files += m.Files;
    raiseNewest(item, m);
    item.Paths.push_back(Target{.Path = path, .Size = m.Bytes, .Mode = ModeWhole, .OlderThan = kTempMinAge});
  }
  if (item.Paths.empty() || item.Size == 0) return std::nullopt;
  item.Name = i18n::T("{0} {1}개", i18n::T(label), item.Paths.size());
  return item;
}

std::vector<Item> scanTemp(Ctx& ctx) {
  if (ctx.Env.Temp.empty()) return {};
  if (auto item = tempItem(ctx, ctx.Env.Temp, i18n::Key("임시 파일"))) return {std::move(*item)};
  return {};
}

std::string markRunning(const Ctx& ctx, Item& item) {
  if (!ctx.Running) return {};
  for (const std::string& name : item.InUse) {
    if (ctx.Running->Uses(name).empty()) continue;
    item.Running = true;
    item.Note = i18n::T("실행 중인 앱입니다. 정리 후 앱을 다시 시작하세요.");
    return name;
  }
  return {};
}

std::vector<Item> runningMarked(Ctx& ctx, std::vector<PathCandidate> found) {
  std::vector<Item> items = ctx.pathItems(std::move(found));
  for (Item& item : items) markRunning(ctx, item);
  return items;
}

std::string placesDetail(const Ctx& ctx, const Item& item) {
  if (item.Paths.empty()) return {};
  std::string detail = ctx.tilde(item.Paths.front().Path);
  if (item.Paths.size() >= 2) detail += i18n::T(" 외 {0}곳", item.Paths.size() - 1);
  return detail;
}

Item lockedItem(std::string name) {
  return Item{.Name = std::move(name),
              .Detail = i18n::T("권한 필요"),
              .Note = i18n::T("전체 디스크 접근 권한이 필요합니다."),
              .Locked = true};
}

bool hasUserData(const std::string& path) {
  auto entries = listEntries(path);
  if (!entries) return false;
  for (const DirEntry& e : *entries) {
    if (namesUserData(e.Name)) return true;
    if (!e.isDir()) continue;
    if (auto inner = listEntries(joinName(path, e.Name)))
      for (const DirEntry& f : *inner)
        if (namesUserData(f.Name)) return true;
  }
  return false;
}

}  // namespace sorvo::clean
