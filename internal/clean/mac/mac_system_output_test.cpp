// The readers of the macOS tools' answers, fed with samples written in the
// tools' formats, malformed and truncated ones included.

#include <gtest/gtest.h>

#include <cerrno>

#include "internal/clean/guard.h"
#include "internal/clean/mac/mac_system_fake_tools.h"
#include "internal/clean/mac/mac_tool_output.h"
#include "internal/clean/system.h"
#include "internal/clean/test_support.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

void PrintTo(const SpotlightApp& a, std::ostream* os) { *os << "{" << a.path << " | " << a.id << " | " << a.name << "}"; }

namespace {

using namespace std::chrono;
using testing::ran;

TEST(SpotlightLine, FindsTheIdentifierNameAndPath) {
  struct Case {
    const char* line;
    std::optional<SpotlightApp> want;
  } cases[] = {
      {"/Applications/Maps.app   kMDItemCFBundleIdentifier = com.apple.Maps   kMDItemDisplayName = Maps",
       SpotlightApp{"/Applications/Maps.app", "com.apple.Maps", "Maps"}},
      // Names keep their inner spaces and lose the outer ones.
      {"/Applications/Visual Studio Code.app   kMDItemCFBundleIdentifier = com.microsoft.VSCode   "
       "kMDItemDisplayName =   Visual Studio Code  ",
       SpotlightApp{"/Applications/Visual Studio Code.app", "com.microsoft.VSCode", "Visual Studio Code"}},
      {"/Applications/Old.app   kMDItemCFBundleIdentifier = com.old.app",
       SpotlightApp{"/Applications/Old.app", "com.old.app", ""}},
      {"/Applications/Odd.app   kMDItemCFBundleIdentifier = (null)   kMDItemDisplayName = (null)",
       SpotlightApp{"/Applications/Odd.app", "(null)", "(null)"}},
      // Without the three spaces before the attributes the path is unknown.
      {"kMDItemCFBundleIdentifier = com.bare.app\tkMDItemDisplayName = Bare",
       SpotlightApp{"", "com.bare.app", "Bare"}},
      // Another attribute after the identifier: this occurrence does not
      // match, a later one does.
      {"/A.app   kMDItemCFBundleIdentifier = com.first   kMDItemKind = App   kMDItemCFBundleIdentifier = com.second",
       SpotlightApp{"/A.app", "com.second", ""}},
      {"/A.app   kMDItemCFBundleIdentifier = com.first   kMDItemKind = App", std::nullopt},
      {"/A.app   kMDItemCFBundleIdentifier =    kMDItemDisplayName = A", std::nullopt},
      {"/A.app   kMDItemCFBundleIdentifier =", std::nullopt},
      {"/A.app   kMDItemDisplayName = A", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSpotlightLine(c.line), c.want) << c.line;
}

TEST(RunningIDs, EveryQuotedBundleIDOfTheList) {
  const std::string list =
      "2 visible apps:\n"
      " 1) \"Finder\" ASN:0x0-0x1001:\n"
      "    bundleID=\"com.apple.finder\"\n"
      "    bundle path=\"/System/Library/CoreServices/Finder.app\"\n"
      " 2) \"Slack\" ASN:0x0-0x2002: bundleID=\"com.tinyspeck.slackmacgap\" pid = 812\n"
      " 3) \"Nameless\" bundleID=\"\" bundleID=[ NULL ]\n"
      " 4) \"Cut\" bundleID=\"com.cut.off";
  EXPECT_EQ(parseRunningIDs(list), (std::vector<std::string>{"com.apple.finder", "com.tinyspeck.slackmacgap"}));
  EXPECT_TRUE(parseRunningIDs("").empty());
}

TEST(LintFailures, CreditsEachLineToTheLongestPathItBeginsWith) {
  const std::vector<std::string> batch = {"/p/a.plist", "/p/b.plist", "/p/c: d.plist", "/p/c", ""};
  const std::string out =
      "/p/a.plist: Unexpected character { at line 1\n"
      "/p/b.plist:   Encountered unknown tag   \r\n"
      "/p/c: d.plist: Property List error: Cannot parse a NULL or zero-length data\n"
      "/p/z.plist: not in this batch\n"
      "/p/a.plist has no colon\n"
      ": a line for an empty path\n";
  std::map<std::string, std::string> failures;
  parseLintFailures(out, batch, failures);
  EXPECT_EQ(failures, (std::map<std::string, std::string>{
                          {"/p/a.plist", "Unexpected character { at line 1"},
                          {"/p/b.plist", "Encountered unknown tag"},
                          {"/p/c: d.plist", "Property List error: Cannot parse a NULL or zero-length data"}}));
}

TEST(LastUsed, NeedsAUseCountAboveZeroAndAFullDate) {
  const TimePoint may1 = sys_days{2024y / May / 1} + 9h + 30min;
  struct Case {
    const char* text;
    TimePoint want;
  } cases[] = {
      {"kMDItemLastUsedDate = 2024-05-01 09:30:00 +0000\nkMDItemUseCount     = 12\n", may1},
      {"kMDItemUseCount = 3\nkMDItemLastUsedDate = 2024-05-01 18:30:00 +0900\n", may1},
      {"kMDItemLastUsedDate = 2024-05-01 04:00:00 -0530\r\nkMDItemUseCount = 1\r\n", may1},
      {"kMDItemLastUsedDate = 2024-05-01 09:30:00 +0000\nkMDItemUseCount = 0\n", TimePoint{}},
      {"kMDItemLastUsedDate = 2024-05-01 09:30:00 +0000\nkMDItemUseCount = (null)\n", TimePoint{}},
      {"kMDItemLastUsedDate = (null)\nkMDItemUseCount = 4\n", TimePoint{}},
      {"kMDItemLastUsedDate = 2024-02-30 09:30:00 +0000\nkMDItemUseCount = 4\n", TimePoint{}},
      {"kMDItemLastUsedDate = 2024-05-01 24:00:00 +0000\nkMDItemUseCount = 4\n", TimePoint{}},
      {"kMDItemLastUsedDate = 2024-05-01 09:30:00\nkMDItemUseCount = 4\n", TimePoint{}},
      {"kMDItemLastUsedDate = 2024-05-01 09:30:00 +0000 extra\nkMDItemUseCount = 4\n", TimePoint{}},
      {"kMDItemLastUsedDate = 2024-5-01 09:30:00 +0000\nkMDItemUseCount = 4\n", TimePoint{}},
      {"kMDItemLastUsedDate = 2024-05-01 09:30:00 +0000\nkMDItemUseCo", TimePoint{}},
      {"", TimePoint{}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseLastUsed(c.text), c.want) << c.text;
}

// Found by fuzz_mac_tools: the year 9999 overflowed the nanosecond count of
// the clock (fuzz/corpus/mac_tools/mdls_year_9999.txt).
TEST(LastUsed, AYearThatNanosecondsSince1970CannotHoldIsNoDate) {
  EXPECT_EQ(parseLastUsed("kMDItemLastUsedDate = 9999-12-31 23:59:59 +0000\nkMDItemUseCount = 1\n"), TimePoint{});
  struct Case {
    const char* text;
    bool date;
  } cases[] = {
      {"1012-05-01 09:30:00 +0000", false}, {"0000-01-01 00:00:00 +0000", false},
      {"1677-09-21 00:00:00 +0000", false}, {"1677-09-22 00:00:00 +0000", true},
      {"2262-04-11 00:00:00 +0000", true},  {"2262-04-11 23:59:59 -2359", false},
      {"2262-04-12 00:00:00 +0000", false}, {"9999-12-31 23:59:59 +0000", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMDLSDate(c.text).has_value(), c.date) << c.text;
  EXPECT_EQ(parseMDLSDate("1677-09-22 00:00:00 +0000"), TimePoint{sys_days{1677y / September / 22}});
}

TEST(ProcessesUnder, MatchesTheCommandPathNeverTheDigits) {
  const std::vector<std::string> paths = {"/Applications/Safe Bank.app", "/Library/Veraport/bin/agent", ""};
  const std::string ps =
      "    1   0 /sbin/launchd\n"
      "    0 501 /Applications/Safe Bank.app/Contents/MacOS/kernel-like\n"
      "    1 501 /Applications/Safe Bank.app/Contents/MacOS/init-like\n"
      " 1501 501 /Applications/Safe Bank.app/Contents/MacOS/Safe Bank Helper\n"
      "  501 502 /Applications/Safe Bank.app/Contents/MacOS/other user\n"
      " 4242 501 /Applications/Safe Bank.app/Contents/MacOS/this process\n"
      " 2001 501 /Applications/Safe Bank.app2/Contents/MacOS/look-alike\n"
      " 2002 501 /Library/Veraport/bin/agent\n"
      " 2003 501 /Library/Veraport/bin/agent-old\n"
      "  -77 501 /Applications/Safe Bank.app/Contents/MacOS/group\n"
      " 4294967295 501 /Applications/Safe Bank.app/Contents/MacOS/wraps\n"
      " x12 501 /Applications/Safe Bank.app/Contents/MacOS/bad pid\n"
      " 2004 5o1 /Applications/Safe Bank.app/Contents/MacOS/bad uid\n"
      " 2005 501\n"
      " 2007";
  EXPECT_EQ(processesUnder(ps, paths, 501, 4242), (std::vector<int64_t>{1501, 2002}));
  EXPECT_TRUE(processesUnder(ps, {}, 501, 4242).empty());
}

TEST(RunErrors, ToldApartByHowTheRunEnded) {
  using proc::Outcome;
  EXPECT_FALSE(runError(ran(Outcome::Exited, 0)));
  EXPECT_EQ(runError(ran(Outcome::Exited, 3)).message(), "exit status 3");
  EXPECT_EQ(runError(ran(Outcome::Signaled, 9)).message(), "signal: 9");
  EXPECT_EQ(runError(ran(Outcome::TimedOut, -1)).message(), "timed out");
  const errors::Error missing = errors::Sys(ENOENT, "start /usr/bin/open");
  EXPECT_EQ(runError(ran(Outcome::SpawnFailed, -1, "", missing)), missing);
}

proc::Output exited(int status, std::string out = "") { return ran(proc::Outcome::Exited, status, std::move(out)); }

TEST(FinderFailure, MapsTheScriptErrorCodes) {
  struct Case {
    const char* name;
    proc::Output out;
    errors::Error want;  // the sentinel, or none for success
    const char* text;    // the whole message, where it matters
  } cases[] = {
      {"success", exited(0), {}, ""},
      {"automation refused",
       exited(1, "29:75: execution error: Not authorized to send Apple events to Finder. (-1743)\n"), errFinder, ""},
      {"both codes: automation first",
       exited(1, "execution error: User canceled. (-128)\nexecution error: not authorized (-1743)\n"), errFinder, ""},
      {"password prompt dismissed", exited(1, "execution error: User canceled. (-128)\n"), errCancelled, ""},
      {"other", exited(1, "  execution error: Can’t get alias \"x\". (-1728)\n"), errTrash,
       "휴지통으로 이동할 수 없습니다: execution error: Can’t get alias \"x\". (-1728)"},
      {"no output, timed out", ran(proc::Outcome::TimedOut, -1), errTrash, "휴지통으로 이동할 수 없습니다: timed out"},
  };
  for (const Case& c : cases) {
    errors::Error got = finderFailure(c.out);
    if (!c.want) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    EXPECT_TRUE(errors::Is(got, c.want)) << c.name << ": " << got.message();
    if (*c.text) {
      EXPECT_EQ(got.message(), c.text) << c.name;
    }
  }
}

TEST(TrashFailure, PermissionCodesWrapThePermissionError) {
  i18n::Set("ko");
  for (long code : {513L, 257L}) {
    errors::Error err = trashFailure(true, code, "“x” couldn’t be moved to the trash because you don’t have permission.");
    EXPECT_TRUE(errors::Is(err, errTrash)) << code;
    EXPECT_TRUE(errors::IsErrno(err, EPERM)) << code;
    EXPECT_EQ(reason(err), "권한 없음") << code;
  }
  errors::Error other = trashFailure(true, 4, "The file doesn’t exist.");
  EXPECT_TRUE(errors::Is(other, errTrash));
  EXPECT_FALSE(errors::IsErrno(other, EPERM));
  EXPECT_EQ(other.message(), "휴지통으로 이동할 수 없습니다: The file doesn’t exist.");
  errors::Error silent = trashFailure(false, 513, {});
  EXPECT_TRUE(errors::Is(silent, errTrash));
  EXPECT_FALSE(errors::IsErrno(silent, EPERM));  // without an error object there is no code to trust
}

}  // namespace
}  // namespace sorvo::clean
