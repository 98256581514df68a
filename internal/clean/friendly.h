#pragma once
// Readable names for folder names and bundle identifiers. The tables of
// known names are built once, on first use, and only read afterwards.

#include <optional>
#include <string>
#include <string_view>

namespace sorvo::clean {

// The display name of a folder name or bundle identifier: a known product
// name, else the product and vendor an identifier names ("Bar (foo)" for
// com.foo.Bar), else name unchanged. Translated.
std::string friendly(std::string_view name);

// The translated name of a known product for id (or for an identifier
// prefix of it), with the translated role word of a part such as ".helper"
// appended; none when no prefix is known.
std::optional<std::string> knownName(std::string_view id);

// s with its first character upper-cased when s is entirely lower-case;
// else s unchanged.
std::string titleCase(std::string_view s);

// The translation key of a role word (the last component of an identifier
// that names a part of a product, lower-case): "업데이트 파일" for updater,
// "도우미" for helper, ...; none for other words.
std::optional<std::string_view> roleWord(std::string_view lower);

}  // namespace sorvo::clean
