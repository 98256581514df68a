#include "internal/clean/mac/leftovers.h"

#include <algorithm>
#include <chrono>

#include "internal/clean/friendly.h"
#include "internal/clean/guard.h"
#include "internal/clean/index.h"
#include "internal/clean/mac/mac_platform.h"
#include "internal/clean/mac/mac_rules.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/mac/mac_words.h"
#include "internal/clean/scan_items.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// How the entries of a leftover location are attributed.
enum class Kind {
  id,         // only entries named by a bundle identifier
  idOrName,   // identifiers first; other folders may join a group by name later
  container,  // sandbox containers, readable only with Full Disk Access
};

struct location {
  const char* folder;  // under ~/Library
  Kind kind;
  bool filesOnly;    // only regular files are considered
  const char* what;  // a translation key
};

constexpr location kLocations[] = {
    {"Application Support", Kind::idOrName, false, i18n::Key("데이터")},
    {"Preferences", Kind::id, true, i18n::Key("설정")},
    {"Preferences/ByHost", Kind::id, true, i18n::Key("설정")},
    {"Containers", Kind::container, false, i18n::Key("컨테이너")},
    {"Group Containers", Kind::container, false, i18n::Key("그룹 컨테이너")},
    {"Saved Application State", Kind::id, false, i18n::Key("창 상태")},
    {"HTTPStorages", Kind::id, false, i18n::Key("HTTP 저장소")},
    {"WebKit", Kind::id, false, i18n::Key("웹 데이터")},
    {"Cookies", Kind::id, true, i18n::Key("쿠키")},
};

// The order in which describeWhats lists the what-words.
constexpr const char* kWhatOrder[] = {"설정",    "데이터",      "컨테이너",  "그룹 컨테이너",
                                      "창 상태", "HTTP 저장소", "웹 데이터", "쿠키"};

constexpr int64_t kRecent = 7 * 24 * 60 * 60;   // seconds
constexpr int64_t kLarge = (int64_t{1} << 30);  // 1 GiB

// Identifiers of libraries embedded in many applications (crash reporting,
// analytics, updaters): their data belongs to no single application, and
// neither does the data of their sub-identifiers.
bool isSharedFramework(std::string_view id) {
  static constexpr std::string_view vendors[] = {
      "io.sentry",           "org.sparkle-project", "com.crashlytics",       "com.firebase",
      "com.mixpanel",        "com.amplitude",       "com.bugsnag",           "com.microsoft.appcenter",
      "com.github.squirrel", "com.squirrel",        "com.segment.analytics", "com.datadoghq",
      "com.onevcat",         "com.newrelic"};
  const std::string lower = lowerCase(id);
  const std::string vendor = vendorOf(lower);
  return std::any_of(std::begin(vendors), std::end(vendors), [&](std::string_view v) {
    return vendor == v || lower == v || (lower.size() > v.size() && lower.starts_with(v) && lower[v.size()] == '.');
  });
}

int64_t unixSeconds(const std::optional<TimePoint>& t) {
  return t ? std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count() : 0;
}

// A folder of Application Support not named by an identifier, kept for the
// second pass.
struct plain {
  std::string name, path, what;
};

// The words that name a group for the plain folders: its key and its
// vendor word, when longer than three characters and not generic. Each maps
// to the first group in key order that it names.
using GroupWords = std::map<std::string, leftGroup*, std::less<>>;

// The first group, in key order, named by a word equal to w or by one of
// five characters or more that w begins with; none when no word names w.
leftGroup* groupNamed(const GroupWords& words, std::string_view w) {
  leftGroup* first = nullptr;
  for (size_t n = 4; n <= w.size(); ++n) {
    if (n == 4 && n < w.size()) continue;  // a four-letter word names only a folder of just that name
    auto it = words.find(w.substr(0, n));
    if (it != words.end() && (!first || it->second->key < first->key)) first = it->second;
  }
  return first;
}

class LeftoverSearch {
 public:
  explicit LeftoverSearch(Ctx& ctx) : ctx_(ctx), guard_(macGuard(ctx.Env)) {}

  std::vector<Item> run() {
    for (const location& loc : kLocations) scanLocation(loc);
    // Looked up by word, so that thousands of folders and groups take no
    // longer than a pass over each.
    const GroupWords words = groupWords();
    for (const plain& p : plains_) joinByName(p, words);
    measureTargets();
    return items(named());
  }

 private:
  // Adds path to the group as one more target, measured with the others
  // once all are known.
  void addTarget(leftGroup& g, const std::string& path) {
    g.targets.push_back(Target{.Path = path, .Mode = ModeWhole});
    unmeasured_.emplace_back(&g, g.targets.size() - 1);
  }

  void measureTargets() {
    std::vector<std::string> paths;
    paths.reserve(unmeasured_.size());
    for (const auto& [g, i] : unmeasured_) paths.push_back(g->targets[i].Path);
    const std::vector<Measurement> measured = measureEach(paths);
    for (size_t k = 0; k < measured.size(); ++k) {
      const Measurement& m = measured[k];
      leftGroup& g = *unmeasured_[k].first;
      ctx_.addDenied(static_cast<int>(m.Denied));
      g.targets[unmeasured_[k].second].Size = m.Bytes;
      g.size += m.Bytes;
      g.files += m.Files;
      g.newest = std::max(g.newest, unixSeconds(m.Newest));
    }
  }

  // First pass: entries named by an identifier found in one location.
  void scanLocation(const location& loc) {
    const std::string dir = ctx_.lib(loc.folder);
    for (const DirEntry& e : ctx_.list(dir)) {
      const std::string path = joinPath({dir, e.Name});
      if (e.Name.starts_with('.') || isAppleName(lowerCase(e.Name))) continue;
      // An entry that could not be looked at is not judged at all.
      if (e.Type == 0 || e.isLink() || (loc.filesOnly && !e.isRegular())) continue;
      // Never offer what the clean would refuse.
      if (guard_.Check(path)) continue;
      const std::string id = cleanID(e.Name);
      if (id.empty() || isAppleName(lowerCase(id))) continue;
      switch (loc.kind) {
        case Kind::id:
          if (!looksLikeID(id)) continue;
          break;
        case Kind::idOrName:
          if (!looksLikeID(id)) {
            plains_.push_back({e.Name, path, loc.what});
            continue;
          }
          break;
        case Kind::container:
          if (id.find('.') == std::string::npos || isUUID(e.Name)) continue;
          break;
      }
      if (idInUse(ctx_, id) || isSharedFramework(id)) continue;

      const auto [product, vendor] = productOf(id);
      const std::string productKey = normName(product);
      const std::string key = productKey.size() > 1 ? productKey : normName(id);
      leftGroup& g =
          groups_.try_emplace(key, leftGroup{.key = key, .product = product, .vendor = vendor}).first->second;
      if (g.shortest.empty() || id.size() < g.shortest.size()) {
        g.shortest = id;
        g.product = product;
        g.vendor = vendor;
      }
      g.ids.push_back(id);
      g.whats[loc.what]++;
      if (loc.kind != Kind::container || ctx_.FullDisk)
        addTarget(g, path);
      else
        g.locked++;
    }
  }

  // Second pass: a folder named like a product joins the group of that
  // product; it never starts a group of its own.
  void joinByName(const plain& p, const GroupWords& words) {
    const std::string w = normName(p.name);
    if (w.size() < 4 || isSystemSupportWord(w) || isDaemonName(p.name) || nameInUse(ctx_, p.name)) return;
    if (leftGroup* g = groupNamed(words, w)) {
      addTarget(*g, p.path);
      g->whats[p.what]++;
    }
  }

  GroupWords groupWords() {
    GroupWords words;
    for (leftGroup* g : sortedGroups(groups_))
      for (std::string word : {g->key, normName(g->vendor)})
        if (word.size() > 3 && !isGeneric(word)) words.try_emplace(std::move(word), g);
    return words;
  }

  // Names the groups and merges those whose names coincide, in key order.
  std::vector<leftGroup*> named() {
    std::vector<leftGroup*> out;
    for (leftGroup* g : sortedGroups(groups_)) {
      if (auto known = knownName(g->shortest)) {
        g->name = *known;
      } else {
        g->name = titleCase(g->product);
        if (!g->vendor.empty() && lowerCase(g->vendor) != lowerCase(g->product)) g->name += " (" + g->vendor + ")";
      }
      auto same = std::find_if(out.begin(), out.end(), [&](const leftGroup* o) { return o->name == g->name; });
      if (same == out.end()) {
        out.push_back(g);
        continue;
      }
      leftGroup& into = **same;
      into.ids.insert(into.ids.end(), g->ids.begin(), g->ids.end());
      into.targets.insert(into.targets.end(), g->targets.begin(), g->targets.end());
      for (const auto& [what, n] : g->whats) into.whats[what] += n;
      into.locked += g->locked;
      into.size += g->size;
      into.files += g->files;
      into.newest = std::max(into.newest, g->newest);
    }
    return out;
  }

  std::vector<Item> items(const std::vector<leftGroup*>& groups) const {
    const int64_t now = unixSeconds(ctx_.now());
    std::vector<Item> out;
    for (const leftGroup* g : groups) {
      Item it{.Name = g->name,
              .Detail = describeWhats(g->whats),
              .Size = g->size,
              .Files = g->files,
              .Checked = true,
              .Paths = g->targets,
              .InUse = g->ids,
              .newest = TimePoint{std::chrono::seconds(g->newest)}};
      if (g->targets.empty()) {
        it.Locked = true;
        it.Note = i18n::T("전체 디스크 접근 권한이 필요합니다.");
        it.Detail = i18n::T("컨테이너 {0}개 ({1})", g->locked, i18n::T("권한 필요"));
      } else {
        if (g->locked > 0) it.Note = i18n::T("컨테이너 {0}개는 전체 디스크 접근 권한이 필요합니다.", g->locked);
        if (std::any_of(g->targets.begin(), g->targets.end(), [](const Target& t) { return hasUserData(t.Path); }))
          it.Note = i18n::T("자동 저장 또는 백업 데이터가 포함되어 있습니다.");
        else if (now - g->newest < kRecent)
          it.Note = i18n::T("최근 7일 이내 사용 기록이 있습니다.");
        else if (g->size >= kLarge)
          it.Note = i18n::T("1GB 이상인 항목입니다.");
      }
      out.push_back(std::move(it));
    }
    return out;
  }

  Ctx& ctx_;
  const Guard guard_;
  std::map<std::string, leftGroup> groups_;
  std::vector<plain> plains_;
  std::vector<std::pair<leftGroup*, size_t>> unmeasured_;  // targets by group and place in it
};

}  // namespace

std::vector<leftGroup*> sortedGroups(std::map<std::string, leftGroup>& groups) {
  std::vector<leftGroup*> out;
  out.reserve(groups.size());
  for (auto& [key, g] : groups) out.push_back(&g);  // a std::map is kept in byte order of its keys
  return out;
}

std::string describeWhats(const std::map<std::string, int>& whats) {
  std::string out;
  for (const char* what : kWhatOrder) {
    auto it = whats.find(what);
    if (it == whats.end() || it->second <= 0) continue;
    if (!out.empty()) out += " · ";
    out += i18n::T("{0} {1}개", i18n::T(what), it->second);
  }
  return out;
}

std::vector<Item> scanLeftovers(Ctx& ctx) { return LeftoverSearch(ctx).run(); }

}  // namespace sorvo::clean
