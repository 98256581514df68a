#include "internal/i18n/i18n.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "internal/embed/embedded.h"

namespace sorvo::embed {
std::span<const File> locales();
}

namespace sorvo::i18n {

namespace {

struct State {
  std::shared_mutex mu;
  std::string lang = "ko";
  std::unordered_map<std::string, std::string> dict;
  std::string raw;
  std::string os;
};

State& state() {
  static State s;
  return s;
}

std::string_view trim(std::string_view s, std::string_view chars = " \t\r\n\v\f") {
  auto b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(chars);
  return s.substr(b, e - b + 1);
}

std::string lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// The first preferred language the system reports, or "".
std::string systemLanguage(const proc::Runner& runner) {
  using namespace std::chrono_literals;
  proc::Output o = runner(proc::Command{"/usr/bin/defaults", {"read", "-g", "AppleLanguages"}, 3s});
  if (o.succeeded()) {
    std::string_view rest = o.out;
    while (!rest.empty()) {
      auto nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      std::string_view tag = trim(trim(line), "\"(),");
      if (!tag.empty()) return std::string(tag);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v && std::string_view(v) != "C" && std::string_view(v) != "POSIX") return v;
  }
  return "en";
}

}  // namespace

std::string Init(const proc::Runner& runner) {
  const char* env = std::getenv("SORVO_LANG");
  std::string tag = env && *env ? std::string(env) : systemLanguage(runner);
  return Set(Normalize(tag));
}

std::string Set(std::string_view code) {
  std::string lang = std::find(std::begin(kLanguages), std::end(kLanguages), code) != std::end(kLanguages)
                         ? std::string(code)
                         : "en";
  std::unordered_map<std::string, std::string> dict;
  std::string raw;
  if (lang != "ko") {
    std::string_view bytes = embed::find(embed::locales(), "locales/" + lang + ".json");
    auto j = nlohmann::json::parse(bytes, nullptr, false);
    if (j.is_object()) {
      for (auto& [k, v] : j.items())
        if (v.is_string()) dict.emplace(k, v.get<std::string>());
      raw = std::string(bytes);
    }
  }
  State& s = state();
  std::unique_lock lock(s.mu);
  s.lang = lang;
  s.dict = std::move(dict);
  s.raw = std::move(raw);
  return lang;
}

void SetOS(std::string_view os) {
  State& s = state();
  std::unique_lock lock(s.mu);
  s.os = os;
}

std::string Lang() {
  State& s = state();
  std::shared_lock lock(s.mu);
  return s.lang;
}

std::string OS() {
  State& s = state();
  std::shared_lock lock(s.mu);
  return s.os;
}

std::string JSON() {
  State& s = state();
  std::shared_lock lock(s.mu);
  return s.raw.empty() ? "{}" : s.raw;
}

std::string Normalize(std::string_view tag) {
  std::string_view t = trim(tag);
  t = t.substr(0, t.find_first_of(".@"));
  std::string norm = lower(t);
  std::replace(norm.begin(), norm.end(), '_', '-');
  std::vector<std::string_view> parts;
  for (std::string_view rest = norm;;) {
    auto dash = rest.find('-');
    parts.push_back(rest.substr(0, dash));
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  std::string_view first = parts[0];
  if (first == "de" || first == "es" || first == "fr" || first == "ja" || first == "ko") return std::string(first);
  if (first == "pt") return "pt-BR";
  if (first == "zh") {
    for (size_t i = 1; i < parts.size(); ++i) {
      std::string_view p = parts[i];
      if (p == "hant" || p == "tw" || p == "hk" || p == "mo") return "zh-Hant";
      if (p == "hans" || p == "cn" || p == "sg" || p == "my") return "zh-Hans";
    }
    return "zh-Hans";
  }
  return "en";
}

std::string formatList(std::string text, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string ph = "{" + std::to_string(i) + "}";
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(ph, from)) != std::string::npos; from = at + ph.size()) {
      out.append(text, from, at - from);
      out += args[i];
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

std::string translateList(std::string_view key, const std::vector<std::string>& args) {
  std::string text;
  {
    State& s = state();
    std::shared_lock lock(s.mu);
    auto pick = [&](const std::string& k) -> const std::string* {
      auto it = s.dict.find(k);
      return it != s.dict.end() && !it->second.empty() ? &it->second : nullptr;
    };
    const std::string* found = nullptr;
    if (!s.os.empty()) found = pick("[" + s.os + "] " + std::string(key));
    if (!found) found = pick(std::string(key));
    text = found ? *found : std::string(key);
  }
  return formatList(std::move(text), args);
}

}  // namespace sorvo::i18n
