// Every text the program shows must be in every translation table. This test
// collects the keys from the sources — literals passed to T or marked with
// Key in C++, and the page's texts — and checks each table against them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "internal/embed/embedded.h"
#include "internal/i18n/i18n.h"

namespace sorvo::embed {
std::span<const File> locales();
}

namespace sorvo::i18n {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Undoes the escapes a C++ or JavaScript literal may use in a key.
std::string unescape(const std::string& lit) {
  std::string out;
  for (size_t i = 0; i < lit.size(); ++i) {
    if (lit[i] == '\\' && i + 1 < lit.size()) {
      char c = lit[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += lit[i];
    }
  }
  return out;
}

bool hasHangul(const std::string& s) {
  // Hangul syllables U+AC00..U+D7A3 are encoded EA B0 80 .. ED 9E A3.
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0xEA && b <= 0xED) return true;
  }
  return false;
}

// Where each key was found, for the failure message.
using Keys = std::map<std::string, std::string>;

void collectCpp(const std::string& text, const std::string& where, Keys& keys) {
  // T("…") and Key("…"), also with adjacent literals ("…" "…") and line breaks.
  static const std::regex call(R"re(\b(?:T|Key)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re");
  static const std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
    std::string key;
    const std::string lits = (*it)[1];
    for (std::sregex_iterator p(lits.begin(), lits.end(), piece); p != end; ++p) key += unescape((*p)[1]);
    if (hasHangul(key)) keys.emplace(key, where);
  }
}

// A JavaScript string literal in either quote; group 1 or 2 holds its text.
#define JS_LIT R"re((?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'))re"

std::string jsLiteral(const std::smatch& m, int first) {
  return unescape(m[first].matched ? m[first].str() : m[first + 1].str());
}

void collectScript(const std::string& text, const std::string& where, Keys& keys) {
  // t("…", …) and N("…") take one key; osT("windows", "linux", "mac", …) three;
  // tc("use", "text", …) looks up "[use] text".
  static const std::regex one(R"re(\b(?:t|N)\(\s*)re" JS_LIT);
  static const std::regex three(R"re(\bosT\(\s*)re" JS_LIT R"re(\s*,\s*)re" JS_LIT R"re(\s*,\s*)re" JS_LIT);
  static const std::regex used(R"re(\btc\(\s*)re" JS_LIT R"re(\s*,\s*)re" JS_LIT);
  auto add = [&](const std::string& key) {
    if (hasHangul(key)) keys.emplace(key, where);
  };
  for (std::sregex_iterator it(text.begin(), text.end(), one), end; it != end; ++it) add(jsLiteral(*it, 1));
  for (std::sregex_iterator it(text.begin(), text.end(), three), end; it != end; ++it)
    for (int g : {1, 3, 5}) add(jsLiteral(*it, g));
  for (std::sregex_iterator it(text.begin(), text.end(), used), end; it != end; ++it)
    add("[" + jsLiteral(*it, 1) + "] " + jsLiteral(*it, 3));
}

void collectMarkup(const std::string& markup, const std::string& where, Keys& keys) {
  // The page translates every text node (white space collapsed and trimmed)
  // and the title, aria-label, alt and placeholder attributes, except in a
  // screen or bar marked lang="ko": that one is shown only in Korean.
  static const std::regex korean(R"re(<(section|footer)\b[^>]*\blang="ko"[^>]*>[\s\S]*?</\1>)re");
  const std::string text = std::regex_replace(markup, korean, "");
  static const std::regex node(R"re(>([^<>]+)<)re");
  static const std::regex attr(R"re(\b(?:title|aria-label|alt|placeholder)="([^"]*)")re");
  static const std::regex space(R"(\s+)");
  auto add = [&](std::string key) {
    key = std::regex_replace(key, space, " ");
    auto b = key.find_first_not_of(' ');
    if (b == std::string::npos) return;
    key = key.substr(b, key.find_last_not_of(' ') - b + 1);
    if (hasHangul(key)) keys.emplace(key, where);
  };
  for (std::sregex_iterator it(text.begin(), text.end(), node), end; it != end; ++it) add((*it)[1]);
  for (std::sregex_iterator it(text.begin(), text.end(), attr), end; it != end; ++it) add((*it)[1]);
}

Keys collectKeys() {
  Keys keys;
  const fs::path root = SORVO_SOURCE_DIR;
  collectCpp(readFile(root / "main.cpp"), "main.cpp", keys);
  for (const auto& e : fs::recursive_directory_iterator(root / "internal")) {
    if (!e.is_regular_file()) continue;
    const fs::path& p = e.path();
    const std::string name = p.filename().string();
    if (name.ends_with("_test.cpp")) continue;
    if (p.extension() == ".cpp" || p.extension() == ".h") collectCpp(readFile(p), p.string(), keys);
    if (p.parent_path().filename() == "web" && p.extension() == ".js") collectScript(readFile(p), p.string(), keys);
    if (p.parent_path().filename() == "web" && p.extension() == ".html") collectMarkup(readFile(p), p.string(), keys);
  }
  return keys;
}

std::set<std::string> placeholders(const std::string& s) {
  static const std::regex ph(R"(\{[0-9]+\})");
  std::set<std::string> out;
  for (std::sregex_iterator it(s.begin(), s.end(), ph), end; it != end; ++it) out.insert(it->str());
  return out;
}

TEST(Translations, CollectorFindsEveryFormOfKey) {
  Keys cpp;
  collectCpp(R"(i18n::T("하나 {0}", n); T(
      "둘" "셋"); Key("넷"); notT("아님"); T("ascii only"); T(name);)", "x.cpp", cpp);
  EXPECT_EQ(cpp.size(), 3u);
  EXPECT_TRUE(cpp.contains("하나 {0}"));
  EXPECT_TRUE(cpp.contains("둘셋"));
  EXPECT_TRUE(cpp.contains("넷"));

  Keys script;
  collectScript(R"(t('다섯'); N("여섯"); osT( "윈도", '리눅스', "맥", n); at("아님"); t(x); tc("상태", '일곱'))", "x.js",
                script);
  EXPECT_EQ(script.size(), 6u);
  for (const char* k : {"다섯", "여섯", "윈도", "리눅스", "맥", "[상태] 일곱"}) EXPECT_TRUE(script.contains(k)) << k;

  Keys markup;
  collectMarkup(R"(<p>
      여러   줄의
      글 </p><button title="제목" aria-label="이름">x</button><i alt="ok">
      <section class="screen" lang="ko"><p>한국어만</p><button title="제목만">x</button></section>
      <footer class="bar" lang="ko"><b>아래만</b></footer><section><p>다시</p></section>)", "x.html", markup);
  EXPECT_EQ(markup.size(), 4u);
  for (const char* k : {"한국어만", "제목만", "아래만"}) EXPECT_FALSE(markup.contains(k)) << k;
  EXPECT_TRUE(markup.contains("다시"));
  for (const char* k : {"여러 줄의 글", "제목", "이름"}) EXPECT_TRUE(markup.contains(k)) << k;
}

TEST(Translations, EveryTableHasEveryKeyWithItsPlaceholders) {
  const Keys keys = collectKeys();
  for (std::string_view code : kLanguages) {
    if (code == "ko") continue;
    const std::string name = "locales/" + std::string(code) + ".json";
    const std::string_view raw = embed::find(embed::locales(), name);
    auto table = nlohmann::json::parse(raw, nullptr, false);
    ASSERT_TRUE(table.is_object()) << name << " is not a JSON object";

    for (const auto& [key, where] : keys)
      EXPECT_TRUE(table.contains(key)) << name << " lacks \"" << key << "\" (used in " << where << ")";

    for (const auto& [key, value] : table.items()) {
      ASSERT_TRUE(value.is_string()) << name << ": \"" << key << "\" is not a text";
      const std::string text = value.get<std::string>();
      EXPECT_FALSE(text.empty()) << name << ": empty translation of \"" << key << "\"";
      EXPECT_FALSE(hasHangul(text)) << name << ": Korean left in the translation of \"" << key << "\"";
      std::string plain = key;
      for (std::string_view prefix : {"[windows] ", "[linux] "})
        if (key.starts_with(prefix)) {
          plain = key.substr(prefix.size());
          EXPECT_TRUE(table.contains(plain)) << name << ": variant without its plain key: \"" << key << "\"";
        }
      EXPECT_EQ(placeholders(plain), placeholders(text)) << name << ": placeholders differ for \"" << key << "\"";
    }
  }
}

// French sets a space before : ; ! ? and », and that space must not break,
// or the mark would start a line of its own.
TEST(Translations, FrenchSpacesBeforePunctuationDoNotBreak) {
  auto table = nlohmann::json::parse(embed::find(embed::locales(), "locales/fr.json"), nullptr, false);
  ASSERT_TRUE(table.is_object());
  const std::regex breakable(" ([:;!?]|\xC2\xBB)|\xC2\xAB ");
  for (const auto& [key, value] : table.items()) {
    const std::string text = value.get<std::string>();
    EXPECT_FALSE(std::regex_search(text, breakable)) << "fr: \"" << text << "\"";
  }
}

}  // namespace
}  // namespace sorvo::i18n
