// The seed file of the simulated Windows. The whole file is decoded into
// plain records first and applied only when every field has the type it
// must have, so that a damaged seed changes nothing at all.

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "internal/clean/fs/read_file.h"
#include "internal/clean/text.h"
#include "internal/clean/win/fake_win.h"
#include "internal/plist/scalars.h"

namespace sorvo::clean {

namespace {

using nlohmann::json;

// A seed larger than this is not a hand-written fixture; it is not read.
constexpr std::size_t kMaxSeed = 64 << 20;

// Ages beyond a century are all equally old to every reader of key times,
// and further ones would leave the clock's range.
constexpr int64_t kMaxAgeDays = 36500;

struct seedValue {
  std::string Root, Key, Name, Type, Str;
  uint64_t Num = 0;
  std::vector<uint8_t> Bin;
  int64_t AgeDays = 0;
};

// What running one command line does to the simulated registry.
struct seedRun {
  std::string Command;
  std::vector<seedValue> DeleteKeys;  // Root and Key of each
};

struct seed {
  bool admin = false;
  std::vector<int64_t> recycleBin;
  std::vector<seedValue> keys, values;
  std::vector<AppxPackage> packages;
  std::vector<seedRun> runs;
};

// Decodes one JSON value into a field the way the seed's format wants it:
// members are matched without regard to case (the last match wins), null
// leaves a field as it is, and a value of the wrong type fails the whole
// decoding.
class Decoder {
 public:
  bool ok = true;

  // Calls fn(value) for every member of obj whose name folds to name.
  template <class Fn>
  void member(const json& obj, std::string_view name, Fn fn) {
    for (auto it = obj.begin(); ok && it != obj.end(); ++it)
      if (lowerCase(it.key()) == name && !it.value().is_null()) fn(it.value());
  }

  void get(const json& v, bool& out) { v.is_boolean() ? void(out = v.get<bool>()) : fail(); }
  void get(const json& v, std::string& out) { v.is_string() ? void(out = v.get<std::string>()) : fail(); }
  void get(const json& v, uint64_t& out) { v.is_number_unsigned() ? void(out = v.get<uint64_t>()) : fail(); }
  void get(const json& v, int64_t& out) {
    if (v.is_number_integer() && !v.is_number_unsigned())
      out = v.get<int64_t>();
    else if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
      out = static_cast<int64_t>(v.get<uint64_t>());
    else
      fail();
  }
  void bytes(const json& v, std::vector<uint8_t>& out) {
    if (!v.is_string()) return fail();
    auto decoded = plist::decodeBase64(v.get_ref<const std::string&>());
    decoded ? void(out = std::move(*decoded)) : fail();
  }
  template <class T, class Each>
  void list(const json& v, std::vector<T>& out, Each each) {
    if (!v.is_array()) return fail();
    out.clear();
    for (const json& e : v) {
      T item{};
      if (!e.is_null()) each(e, item);
      if (!ok) return;
      out.push_back(std::move(item));
    }
  }
  bool object(const json& v) {
    if (!v.is_object()) fail();
    return ok;
  }

  void entry(const json& v, seedValue& e) {
    if (!object(v)) return;
    member(v, "root", [&](const json& x) { get(x, e.Root); });
    member(v, "key", [&](const json& x) { get(x, e.Key); });
    member(v, "name", [&](const json& x) { get(x, e.Name); });
    member(v, "type", [&](const json& x) { get(x, e.Type); });
    member(v, "str", [&](const json& x) { get(x, e.Str); });
    member(v, "num", [&](const json& x) { get(x, e.Num); });
    member(v, "bin", [&](const json& x) { bytes(x, e.Bin); });
    member(v, "agedays", [&](const json& x) { get(x, e.AgeDays); });
  }

  void package(const json& v, AppxPackage& p) {
    if (!object(v)) return;
    member(v, "name", [&](const json& x) { get(x, p.Name); });
    member(v, "packagefullname", [&](const json& x) { get(x, p.FullName); });
    member(v, "packagefamilyname", [&](const json& x) { get(x, p.FamilyName); });
    member(v, "publisher", [&](const json& x) { get(x, p.Publisher); });
    member(v, "installlocation", [&](const json& x) { get(x, p.InstallLocation); });
    member(v, "nonremovable", [&](const json& x) { get(x, p.NonRemovable); });
    member(v, "isframework", [&](const json& x) { get(x, p.IsFramework); });
    member(v, "signaturekind", [&](const json& x) { get(x, p.SignatureKind); });
  }

  void run(const json& v, seedRun& r) {
    if (!object(v)) return;
    member(v, "command", [&](const json& x) { get(x, r.Command); });
    member(v, "deletekeys", [&](const json& x) { list(x, r.DeleteKeys, [&](const json& e, seedValue& k) { entry(e, k); }); });
  }

  std::optional<seed> decode(const json& v) {
    seed s;
    if (!object(v)) return std::nullopt;
    member(v, "admin", [&](const json& x) { get(x, s.admin); });
    member(v, "recyclebin",
           [&](const json& x) { list(x, s.recycleBin, [&](const json& e, int64_t& n) { get(e, n); }); });
    member(v, "keys", [&](const json& x) { list(x, s.keys, [&](const json& e, seedValue& k) { entry(e, k); }); });
    member(v, "values", [&](const json& x) { list(x, s.values, [&](const json& e, seedValue& k) { entry(e, k); }); });
    member(v, "packages",
           [&](const json& x) { list(x, s.packages, [&](const json& e, AppxPackage& p) { package(e, p); }); });
    member(v, "runs", [&](const json& x) { list(x, s.runs, [&](const json& e, seedRun& r) { run(e, r); }); });
    if (!ok) return std::nullopt;
    return s;
  }

 private:
  void fail() { ok = false; }
};

uint32_t typeCode(const std::string& type) {
  if (type == "expand") return kRegExpandSZ;
  if (type == "binary") return kRegBinary;
  if (type == "dword") return kRegDWORD;
  if (type == "qword") return kRegQWORD;
  return kRegSZ;
}

// The key's last-write time: AgeDays days of 24 hours before loaded, or the
// zero time (which means "now") for an age of 0.
WinSystem::TimePoint ageTime(WinSystem::TimePoint loaded, int64_t ageDays) {
  if (ageDays == 0) return {};
  ageDays = std::clamp(ageDays, -kMaxAgeDays, kMaxAgeDays);
  return loaded - std::chrono::hours(24 * ageDays);
}

}  // namespace

void FakeWin::LoadSeed(const std::string& path) {
  // Never waits on a pipe or device planted under the name: it is no seed.
  if (const std::optional<std::string> text = readSmallFile(path, kMaxSeed)) LoadSeedText(*text);
}

void FakeWin::LoadSeedText(std::string_view text) {
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return;
  Decoder decoder;
  const std::optional<seed> s = decoder.decode(doc);
  if (!s) return;

  const auto loaded = std::chrono::system_clock::now();
  {
    std::lock_guard lock(mu);
    Admin = s->admin;
    if (s->recycleBin.size() == 2) {
      BinSize = s->recycleBin[0];
      BinCount = s->recycleBin[1];
    }
    Pkgs = s->packages;
    for (const seedRun& r : s->runs)
      RunEffects[r.Command] = [this, keys = r.DeleteKeys] {
        for (const seedValue& k : keys) (void)eraseKey(k.Root, k.Key);
      };
  }
  for (const seedValue& k : s->keys) AddKey(k.Root, k.Key, ageTime(loaded, k.AgeDays));
  for (const seedValue& v : s->values)
    SetValue(v.Root, v.Key, ageTime(loaded, v.AgeDays), v.Name, typeCode(v.Type), v.Str, v.Num, v.Bin);
}

}  // namespace sorvo::clean
