#pragma once
// Shell Link (.lnk) files built byte by byte as MS-SHLLINK lays them out, for
// the Windows demo home and the shortcut reader's tests: a header, an
// optional item ID list, an optional LinkInfo with ASCII and Unicode base
// paths, the StringData strings and ExtraData blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvo::lnkbytes {

inline constexpr uint32_t HasLinkTargetIDList = 0x1, HasLinkInfo = 0x2, HasName = 0x4, HasRelativePath = 0x8,
                          HasWorkingDir = 0x10, HasArguments = 0x20, HasIconLocation = 0x40, IsUnicode = 0x80,
                          HasExpString = 0x200;

inline std::string le(uint64_t v, int bytes) {
  std::string out;
  for (int k = 0; k < bytes; ++k) out += static_cast<char>(v >> (8 * k) & 0xFF);
  return out;
}

// UTF-8 text (BMP and beyond) as little-endian UTF-16 units, without a NUL.
inline std::string utf16(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) out += le(u, 2);
  return out;
}

// The 76-byte ShellLinkHeader with the LinkCLSID and the given LinkFlags.
inline std::string header(uint32_t flags) {
  std::string h = le(0x4C, 4);
  h += le(0x00021401, 4) + le(0, 2) + le(0, 2) + std::string("\xC0\x00\x00\x00\x00\x00\x00\x46", 8);
  h += le(flags, 4);
  h += le(0x20, 4);                      // FileAttributes: archive
  h += std::string(24, '\0');            // creation, access and write times
  h += le(0, 4) + le(0, 4) + le(1, 4);   // FileSize, IconIndex, ShowCommand normal
  h += le(0, 2) + std::string(10, '\0');  // HotKey and the reserved fields
  return h;
}

// A LinkTargetIDList holding one opaque item of the given bytes.
inline std::string idList(std::string_view item) {
  std::string items = le(item.size() + 2, 2) + std::string(item) + le(0, 2);
  return le(items.size(), 2) + items;
}

// The shell item of "This PC" that shortcuts' ID lists start with.
inline constexpr std::string_view kComputerItem{"\x1f\x50\xe0\x4f\xd0\x20\xea\x3a\x69\x10\xa2\xd8\x08\x00\x2b\x30\x30\x9d", 18};

// A LinkInfo with VolumeIDAndLocalBasePath: base path and common suffix as
// byte strings, and with unicode set, LinkInfoHeaderSize 0x24 and the same
// paths in UTF-16 as well.
struct LinkInfo {
  std::string base{}, suffix{};
  std::optional<std::u16string> unicodeBase{}, unicodeSuffix{};
  // The header size written; 0 means 0x24 when Unicode paths are given, else 0x1C.
  uint32_t headerSize = 0;

  std::string bytes() const {
    const bool unicode = unicodeBase.has_value();
    const uint32_t hs = headerSize ? headerSize : unicode ? 0x24 : 0x1C;
    const std::string volume = le(0x11, 4) + le(3, 4) + le(0x1234ABCD, 4) + le(0x10, 4) + std::string(1, '\0');
    std::string tail = volume;
    const std::size_t volumeAt = hs;
    const std::size_t baseAt = hs + tail.size();
    tail += base + '\0';
    const std::size_t suffixAt = hs + tail.size();
    tail += suffix + '\0';
    std::size_t ubaseAt = 0, usuffixAt = 0;
    if (unicode) {
      ubaseAt = hs + tail.size();
      tail += utf16(*unicodeBase) + le(0, 2);
      usuffixAt = hs + tail.size();
      tail += utf16(unicodeSuffix.value_or(u"")) + le(0, 2);
    }
    std::string head = le(0, 4) + le(hs, 4) + le(0x1, 4) + le(volumeAt, 4) + le(baseAt, 4) + le(0, 4) + le(suffixAt, 4);
    if (hs >= 0x24) head += le(ubaseAt, 4) + le(usuffixAt, 4);
    head.resize(hs, '\0');
    std::string all = head + tail;
    return le(all.size(), 4) + all.substr(4);
  }
};

// One StringData string: a character count and the characters.
inline std::string str(std::u16string_view text, bool unicode = true) {
  if (unicode) return le(text.size(), 2) + utf16(text);
  std::string bytes;
  for (char16_t u : text) bytes += static_cast<char>(u);
  return le(text.size(), 2) + bytes;
}

// The EnvironmentVariableDataBlock with target (such as %windir%\notepad.exe)
// in both its ANSI and Unicode fields.
inline std::string environmentBlock(std::u16string_view target) {
  std::string ansi;
  for (char16_t u : target) ansi += static_cast<char>(u < 0x80 ? u : '?');
  ansi.resize(260, '\0');
  std::string unicode = utf16(target);
  unicode.resize(520, '\0');
  return le(788, 4) + le(0xA0000001, 4) + ansi + unicode;
}

// The TerminalBlock that ends the ExtraData.
inline std::string terminal() { return le(0, 4); }

// A shortcut to a program as the shell writes one: ID list, LinkInfo with the
// ASCII and Unicode paths (base up to and including the first folder after
// the drive), a relative path and a working folder, and an environment block
// when envTarget is given.
inline std::string shortcut(const std::u16string& target, std::u16string_view envTarget = u"") {
  const std::size_t cut = target.find(u'\\', target.find(u'\\') + 1);
  const std::u16string base = cut == std::u16string::npos ? target : target.substr(0, cut + 1);
  const std::u16string suffix = cut == std::u16string::npos ? u"" : target.substr(cut + 1);
  auto narrow = [](std::u16string_view s) {
    std::string out;
    for (char16_t u : s) out += static_cast<char>(u < 0x80 ? u : '?');
    return out;
  };
  const std::size_t slash = target.rfind(u'\\');
  const std::u16string folder = slash == std::u16string::npos ? u"" : target.substr(0, slash);
  uint32_t flags = HasLinkTargetIDList | HasLinkInfo | HasRelativePath | HasWorkingDir | IsUnicode;
  if (!envTarget.empty()) flags |= HasExpString;
  std::string out = header(flags) + idList(kComputerItem);
  out += LinkInfo{narrow(base), narrow(suffix), base, suffix}.bytes();
  out += str(u"..\\..\\" + target.substr(slash + 1)) + str(folder);
  if (!envTarget.empty()) out += environmentBlock(envTarget);
  return out + terminal();
}

// A shortcut that names its target only with environment references, as the
// shell writes one to a program under %ProgramFiles%: ID list, relative path,
// working folder and the environment block, without LinkInfo.
inline std::string environmentShortcut(const std::u16string& envTarget) {
  const std::size_t slash = envTarget.rfind(u'\\');
  const std::u16string file = slash == std::u16string::npos ? envTarget : envTarget.substr(slash + 1);
  const std::u16string folder = slash == std::u16string::npos ? u"" : envTarget.substr(0, slash);
  const uint32_t flags = HasLinkTargetIDList | HasRelativePath | HasWorkingDir | IsUnicode | HasExpString;
  return header(flags) + idList(kComputerItem) +
         str(u"..\\" + file) + str(folder) + environmentBlock(envTarget) + terminal();
}

}  // namespace sorvo::lnkbytes
