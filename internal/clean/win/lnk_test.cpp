#include "internal/clean/win/lnk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "internal/clean/test_support.h"
#include "tools/lnk_bytes.h"

namespace sorvo::clean {
namespace {

using namespace lnkbytes;
using testing::TempDir;

const std::string kAcme = "C:\\Program Files\\Acme\\acme.exe";

// A shortcut with only a LinkInfo (no ID list, no strings) around info.
std::string infoOnly(const LinkInfo& info, uint32_t more = 0) {
  return header(HasLinkInfo | more) + info.bytes() + terminal();
}

// Overwrites the little-endian number of the given width at offset.
std::string patched(std::string data, std::size_t at, uint64_t v, int bytes = 4) {
  data.replace(at, static_cast<std::size_t>(bytes), le(v, bytes));
  return data;
}

// Latin-1 as a stand-in for an ANSI code page: 0x80 is undefined there, as
// in code page 1252's gaps, and becomes U+FFFD.
std::string latin1(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) out += c;
    else if (b == 0x80) out += "\uFFFD";
    else out += static_cast<char>(0xC0 | b >> 6), out += static_cast<char>(0x80 | (b & 0x3F));
  }
  return out;
}

class AnsiHook {
 public:
  explicit AnsiHook(AnsiDecoder d) { ansiDecoder = d; }
  ~AnsiHook() { ansiDecoder = nullptr; }
};

TEST(ParseLnk, ReadsTheTargetFromEachPlaceTheFormatKeepsIt) {
  const LinkInfo both{"C:\\Ascii\\", "acme.exe", u"C:\\Ünicode\\", u"acme.exe"};
  LinkInfo highByte{"C:\\Caf\xE9\\", "x.exe"};
  struct Case {
    std::string name, data, want;
  } cases[] = {
      {"a shortcut as the shell writes it", shortcut(u"C:\\Program Files\\Acme\\acme.exe"), kAcme},
      {"the Unicode base path wins over the ANSI one", infoOnly(both), "C:\\Ünicode\\acme.exe"},
      {"with LinkInfoHeaderSize 28 the Unicode offsets are not read", patched(infoOnly(both), 76 + 4, 0x1C),
       "C:\\Ascii\\acme.exe"},
      {"an ASCII base path and suffix are joined", infoOnly({"C:\\Program Files\\", "Acme\\acme.exe"}), kAcme},
      {"a base path without suffix", infoOnly({"D:\\tool.exe", ""}), "D:\\tool.exe"},
      {"a non-ASCII base path falls back to the environment block",
       header(HasLinkInfo | HasExpString) + highByte.bytes() + environmentBlock(u"%ProgramFiles%\\Café\\x.exe") +
           terminal(),
       "%ProgramFiles%\\Café\\x.exe"},
      {"a non-ASCII base path without an environment block", infoOnly(highByte), ""},
      {"without LinkInfo the environment target stays unexpanded",
       header(HasExpString) + environmentBlock(u"%windir%\\notepad.exe") + terminal(), "%windir%\\notepad.exe"},
      {"the environment block is found after the strings and other blocks",
       header(HasName | HasArguments | HasIconLocation | IsUnicode | HasExpString) + str(u"이름") + str(u"/tray") +
           str(u"%SystemRoot%\\icon.ico") + le(12, 4) + le(0xA0000003, 4) + le(7, 4) +
           environmentBlock(u"%LocalAppData%\\앱\\app.exe") + terminal(),
       "%LocalAppData%\\앱\\app.exe"},
      {"ANSI strings are skipped one byte a character",
       header(HasName | HasWorkingDir) + str(u"name", false) + str(u"C:\\w", false) +
           environmentBlock(u"%windir%\\x.exe") + terminal(),
       "%windir%\\x.exe"},
      {"an environment block shorter than 788 bytes is passed over",
       header(0) + environmentBlock(u"%windir%\\a.exe").substr(0, 700).replace(0, 4, le(700, 4)) +
           environmentBlock(u"%windir%\\b.exe") + terminal(),
       "%windir%\\b.exe"},
      {"a LinkInfo without VolumeIDAndLocalBasePath gives no path",
       patched(infoOnly({"C:\\x\\", "y.exe"}), 76 + 8, 0x2), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parseLnk(c.data), c.want) << c.name;
}

TEST(ParseLnk, DamagedShortcutsGiveNoTarget) {
  const std::string good = shortcut(u"C:\\Program Files\\Acme\\acme.exe", u"%ProgramFiles%\\Acme\\acme.exe");
  const std::string envOnly = header(HasExpString) + environmentBlock(u"%windir%\\notepad.exe") + terminal();
  const std::size_t infoAt = 76 + 2 + (static_cast<unsigned char>(good[76]) | static_cast<unsigned char>(good[77]) << 8);
  std::string infoPastEnd = infoOnly({"C:\\x\\", "y.exe"});
  infoPastEnd = patched(infoPastEnd, 76, infoPastEnd.size() - 76 + 1);
  struct Case {
    std::string name, data;
  } cases[] = {
      {"empty", ""},
      {"three bytes", "\x4C\x00\x00"},
      {"a header size other than 76", patched(good, 0, 0x4D)},
      {"a big-endian header size", patched(good, 0, 0x4C000000)},
      {"an ID list flag with only 77 bytes", header(HasLinkTargetIDList) + "\x10"},
      {"an ID list that covers the rest of the file", patched(good, 76, 0xFFFF, 2)},
      {"a LinkInfoSize past the end although the paths lie inside", infoPastEnd},
      {"a LinkInfoSize of 0xFFFFFFFF", patched(good, infoAt, 0xFFFFFFFF)},
      {"a LinkInfo header cut short", header(HasLinkInfo) + le(40, 4) + le(0x24, 4)},
      {"Unicode offsets beyond the block",
       patched(patched(infoOnly({"C:\\", "x.exe", u"C:\\", u"x.exe"}), 76 + 28, 0xFFFFFFF0), 76 + 32, 0xFFFFFFFF)},
      {"an ASCII base path without its NUL", patched(infoOnly({"C:\\x.exe", ""}), 76 + 16, 0x7FFFFFFF)},
      {"a string count past the end", header(HasName | IsUnicode) + le(0xFFFF, 2) + "ab"},
      {"an extra block of 0xFFFFFFFF bytes", patched(envOnly, 76, 0xFFFFFFFF)},
      {"an extra block smaller than its own header", patched(envOnly, 76, 7)},
      {"an environment block with a wrong signature", patched(envOnly, 80, 0xA0000002)},
  };
  for (const Case& c : cases) EXPECT_EQ(parseLnk(c.data), "") << c.name;
}

TEST(ParseLnk, EveryTruncationBeforeThePathGivesNothingAndNeverReadsBeyond) {
  const std::string good = shortcut(u"C:\\Program Files\\Acme\\acme.exe");
  const std::size_t infoEnd = good.size() - str(u"..\\..\\acme.exe").size() - str(u"C:\\Program Files\\Acme").size() -
                              terminal().size();
  for (std::size_t n = 0; n < good.size(); ++n) {
    // Copied, so that the sanitizer sees any read past the cut.
    const std::string cut = good.substr(0, n);
    EXPECT_EQ(parseLnk(cut), n < infoEnd ? "" : kAcme) << "cut at " << n;
  }
  const std::string envOnly = header(HasExpString) + environmentBlock(u"%windir%\\notepad.exe") + terminal();
  for (std::size_t n = 0; n < envOnly.size() - terminal().size(); ++n)
    EXPECT_EQ(parseLnk(envOnly.substr(0, n)), "") << "environment block cut at " << n;
}

TEST(ParseLnk, AnAnsiPathCountsOnlyWhenTheRelativePathAgrees) {
  AnsiHook hook(latin1);
  const LinkInfo ansi{"C:\\Caf\xE9\\", "Acme.exe"};
  const std::string want = "C:\\Café\\Acme.exe";
  struct Case {
    std::string name, data, want;
  } cases[] = {
      {"no relative path", infoOnly(ansi), want},
      {"the same file name in another case",
       header(HasLinkInfo | HasName | HasRelativePath | IsUnicode) + ansi.bytes() + str(u"name") +
           str(u"..\\Caf\u00e9\\acme.EXE") + terminal(),
       want},
      {"a relative path to another file",
       header(HasLinkInfo | HasRelativePath | IsUnicode) + ansi.bytes() + str(u"..\\other.exe") + terminal(), ""},
      {"a relative path that is not UTF-16",
       header(HasLinkInfo | HasRelativePath) + ansi.bytes() + str(u"Acme.exe", false) + terminal(), ""},
      {"a relative path cut short", header(HasLinkInfo | HasRelativePath | IsUnicode) + ansi.bytes() + le(50, 2), ""},
      {"a byte the code page cannot map", infoOnly({"C:\\\x80\\", "Acme.exe"}), ""},
      {"base and suffix both decoded", infoOnly({"C:\\\xE9\\", "\xFF"}), "C:\\é\\ÿ"},
      {"a base path without its NUL", patched(infoOnly(ansi), 76 + 16, 0x7FFFFFFF), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parseLnk(c.data), c.want) << c.name;
}

TEST(ParseLnk, AnAnsiPathNeedsTheDecoderToDecodeToSomething) {
  AnsiHook hook([](std::string_view bytes) { return bytes.size() > 4 ? std::string(bytes) : std::string(); });
  EXPECT_EQ(parseLnk(infoOnly({"C:\\\xE9xx\\", "ab\xE9"})), "");  // the suffix decodes to nothing
  EXPECT_EQ(parseLnk(infoOnly({"C:\\\xE9xx\\", ""})), "C:\\\xE9xx\\");
}

TEST(LnkStrings, Utf16AtAndAsciiAtStayInsideTheBlock) {
  const std::string block = "\x01" + utf16(u"A가") + le(0, 2) + utf16(u"\U0001F600") + le(0xD800, 2) + "Z" + le(0, 2) +
                            std::string("ok\0\xC3\xA9\0tail", 10);
  const std::size_t emoji = 1 + 4 + 2, ascii = emoji + 4 + 2 + 1 + 2;
  EXPECT_EQ(utf16At(block, 1), "A가");
  EXPECT_EQ(utf16At(block, 0), "");
  EXPECT_EQ(utf16At(block, block.size()), "");
  EXPECT_EQ(utf16At(block, static_cast<std::size_t>(-1)), "");
  // A lone high surrogate becomes U+FFFD; an odd last byte is left out.
  EXPECT_EQ(utf16At(block.substr(0, ascii - 2), emoji), "\U0001F600\uFFFD");
  EXPECT_EQ(utf16At(utf16(u"ab") + "c", 2), "b");

  EXPECT_EQ(asciiAt(block, ascii), "ok");
  EXPECT_EQ(asciiAt(block, 0), "");
  EXPECT_EQ(asciiAt(block, ascii + 3), std::nullopt) << "a byte of 128 or more";
  EXPECT_EQ(asciiAt(block, ascii + 6), std::nullopt) << "no NUL before the end";
  EXPECT_EQ(asciiAt(block, block.size()), std::nullopt);
  EXPECT_EQ(asciiAt(block, static_cast<std::size_t>(-1)), std::nullopt);
}

TEST(LnkStrings, RelativePathFollowsTheNameWhenThereIsOne) {
  const std::string named = str(u"이름") + str(u"..\\a.exe");
  EXPECT_EQ(lnkRelativePath(named, 0, HasName | HasRelativePath | IsUnicode), "..\\a.exe");
  EXPECT_EQ(lnkRelativePath("xx" + str(u"b.exe"), 2, HasRelativePath | IsUnicode), "b.exe");
  EXPECT_EQ(lnkRelativePath(named, 0, HasName | IsUnicode), "") << "none there is none";
  EXPECT_EQ(lnkRelativePath(named, 0, HasName | HasRelativePath), std::nullopt) << "ANSI strings";
  EXPECT_EQ(lnkRelativePath(named.substr(0, named.size() - 1), 0, HasName | HasRelativePath | IsUnicode), std::nullopt);
  EXPECT_EQ(lnkRelativePath(named, static_cast<std::size_t>(-2), HasRelativePath | IsUnicode), std::nullopt);
}

TEST(ReadLnkTarget, ReadsSmallRegularFilesOnly) {
  TempDir dir;
  const std::string good = shortcut(u"C:\\Program Files\\Acme\\acme.exe");
  dir.file("a.lnk", good);
  // A valid shortcut padded past 1 MiB is not read at all.
  dir.file("x.lnk", good + std::string(2 << 20, '\0'));
  dir.file("edge.lnk", good + std::string(kMaxLnkSize - good.size(), '\0'));
  ASSERT_EQ(::mkfifo((dir / "pipe.lnk").c_str(), 0600), 0);
  std::filesystem::create_directory_symlink(dir.path(), dir / "folder.lnk");
  EXPECT_EQ(readLnkTarget(dir / "a.lnk"), kAcme);
  EXPECT_EQ(readLnkTarget(dir / "edge.lnk"), kAcme);
  EXPECT_EQ(readLnkTarget(dir / "x.lnk"), "");
  EXPECT_EQ(readLnkTarget(dir / "pipe.lnk"), "") << "a pipe must neither block nor count";
  EXPECT_EQ(readLnkTarget(dir / "folder.lnk"), "");
  EXPECT_EQ(readLnkTarget(dir / "missing.lnk"), "");
}

TEST(WalkLnk, FindsShortcutsThreeLevelsDownAndNeverFollowsFolderLinks) {
  TempDir dir;
  const std::string top = dir.dir("Programs");
  dir.file("Programs/a.lnk");
  dir.file("Programs/X.LNK");
  dir.file("Programs/notes.txt");
  dir.file("Programs/lnk");
  dir.file("Programs/A/B/C/x.lnk");
  dir.file("Programs/A/B/C/D/x.lnk");
  dir.dir("Programs/folder.lnk");
  dir.file("Outside/o.lnk");
  std::filesystem::create_directory_symlink(dir / "Outside", dir / "Programs/link");
  std::filesystem::create_symlink(dir / "Programs/a.lnk", dir / "Programs/alias.lnk");

  std::set<std::string> flat, deep;
  walkLnk(top, false, [&](const std::string& p) { flat.insert(p.substr(top.size() + 1)); });
  walkLnk(top, true, [&](const std::string& p) { deep.insert(p.substr(top.size() + 1)); });
  EXPECT_EQ(flat, (std::set<std::string>{"a.lnk", "X.LNK", "alias.lnk"}));
  EXPECT_EQ(deep, (std::set<std::string>{"a.lnk", "X.LNK", "alias.lnk", "A/B/C/x.lnk"}));

  bool called = false;
  walkLnk(dir / "missing", true, [&](const std::string&) { called = true; });
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace sorvo::clean
