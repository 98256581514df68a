#pragma once
// Localisation. Every text is written in Korean in the source and that text
// is its own key; the other languages are tables built into the executable.

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/errors/errors.h"
#include "internal/proc/proc.h"

namespace sorvo::i18n {

// Supported codes, in order; "ko" has no table.
inline constexpr std::string_view kLanguages[] = {"ko", "en", "ja", "zh-Hans", "zh-Hant",
                                                  "de", "es", "fr", "pt-BR"};

// Chooses the language (SORVO_LANG, else the system's) and sets it.
// The runner is used for the system's preferred languages.
std::string Init(const proc::Runner& runner = proc::RealRunner());
// Makes a supported language current ("en" for anything else); returns it.
std::string Set(std::string_view code);
// The operating system whose variant keys ("[windows] ", "[linux] ") apply.
void SetOS(std::string_view os);
std::string Lang();
std::string OS();
// The current table's bytes as stored, or "{}" for Korean.
std::string JSON();
// Maps a system language tag (ko_KR.UTF-8, zh-Hant-TW, ...) to a supported code.
std::string Normalize(std::string_view tag);

// An argument's default text form: numbers in decimal, texts as they are,
// errors by their message.
inline std::string argText(std::string_view s) { return std::string(s); }
inline std::string argText(const errors::Error& e) { return e.message(); }
template <std::integral N>
  requires(!std::same_as<N, bool> && !std::same_as<N, char>)
std::string argText(N n) {
  return std::to_string(n);
}

// Replaces "{0}", "{1}", ... in order; a placeholder inside an earlier
// argument's text is replaced as well.
std::string formatList(std::string text, const std::vector<std::string>& args);
std::string translateList(std::string_view key, const std::vector<std::string>& args);

template <class... A>
std::string Format(std::string text, const A&... args) {
  return formatList(std::move(text), {argText(args)...});
}

// Marks a literal as a translation key that is translated later, where it is
// shown (rule names in tables, for example), so the key collector finds it.
constexpr const char* Key(const char* key) { return key; }

// Translates the key into the current language (the operating system's
// variant first) and fills its placeholders.
template <class... A>
std::string T(std::string_view key, const A&... args) {
  return translateList(key, {argText(args)...});
}

}  // namespace sorvo::i18n
