#include "internal/clean/mac/btm_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace sorvo::clean {
namespace {

const std::set<std::string> kAccepted{"-2", "0", "501"};

auto fieldsOf(const BTMItem& i) {
  return std::tie(i.Name, i.Developer, i.Type, i.Identifier, i.Path, i.Exec, i.BundleID, i.Parent,
                  i.AssocIDs, i.Enabled, i.Allowed);
}

// A dump of three users' sections, laid out as the tool prints them: a banner
// per section, then numbered records of right-aligned keys.
constexpr std::string_view kDump = R"(#1:
           Identifier: 9.com.example.before.any.section

========================
 Records for UID -2 : FFFFEEEE-DDDD-CCCC-BBBB-AAAAFFFFFFFE
========================

 ServiceManagement migrated: true
 SharedFileList migrated: true

 Items:

 #1:
                 UUID: 5E0C2B7A-0F0B-4C1D-9B55-1A2B3C4D5E6F
                 Name: Example Daemon
       Developer Name: Example Corp
      Team Identifier: EXAMPLE123
                 Type: legacy daemon (0x10010)
                Flags: [ legacy ] (0x1)
          Disposition: [enabled, allowed, visible, notified] (0xb)
           Identifier: 16.com.example.daemon
                  URL: file:///Library/LaunchDaemons/com.example.daemon.plist
      Executable Path: /Library/Application Support/Example/exampled
           Generation: 1
    Assoc. Bundle IDs: [com.example.app ]
    Parent Identifier: Example Corp

========================
 Records for UID 501 : 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9
========================

 Items:

 #1:
                 UUID: 11111111-2222-3333-4444-555555555555
                 Name: Some App
       Developer Name: Example Corp
                 Type: app (0x2)
          Disposition: [disabled, allowed, visible, notified] (0xa)
           Identifier: 2.com.example.someapp
                  URL: file:///Applications/Some%20App.app/
    Bundle Identifier: com.example.someapp
    Embedded Item Identifiers:
        #1: 16.com.example.someapp.helper

 #2:
                 Name: Helper
                 Type: login item (0x4)
          Disposition: [enabled, disallowed, visible, notified] (0x9)
           Identifier: com.example.someapp.helper
                  URL: Contents/Library/LoginItems/Helper.app/
      Executable Path: (null)
    Bundle Identifier: com.example.someapp.helper
    Parent Identifier: 2.com.example.someapp

 #3:
                 Name: Some App (again)
           Identifier: 2.com.example.someapp
                  URL: file:///Applications/Some%20App.app/

 #4:
                 Name: (null)
                 Type: curated (0x20)
           Identifier: com.example.curated
                  URL: (null)
    Assoc. Bundle IDs: []

========================
 Records for UID 502 : 99999999-8888-7777-6666-555555555555
========================

 #1:
                 Name: Other User's App
           Identifier: com.example.other.user
                  URL: file:///Users/other/Applications/Other.app/
)";

TEST(ParseBTM, ReadsTheAcceptedUsersRecordsInOrder) {
  auto items = parseBTM(kDump, kAccepted);
  BTMItem daemon;
  daemon.Name = "Example Daemon";
  daemon.Developer = "Example Corp";
  daemon.Type = "legacy daemon";
  daemon.Identifier = "16.com.example.daemon";
  daemon.Path = "/Library/LaunchDaemons/com.example.daemon.plist";
  daemon.Exec = "/Library/Application Support/Example/exampled";
  daemon.Parent = "Example Corp";
  daemon.AssocIDs = {"com.example.app"};
  daemon.Enabled = daemon.Allowed = true;
  BTMItem app;
  app.Name = "Some App";
  app.Developer = "Example Corp";
  app.Type = "app";
  app.Identifier = "2.com.example.someapp";
  app.Path = "/Applications/Some App.app";
  app.BundleID = "com.example.someapp";
  app.Allowed = true;
  BTMItem helper;
  helper.Name = "Helper";
  helper.Type = "login item";
  helper.Identifier = "com.example.someapp.helper";
  helper.Path = "Contents/Library/LoginItems/Helper.app";
  helper.BundleID = "com.example.someapp.helper";
  helper.Parent = "2.com.example.someapp";
  helper.Enabled = true;
  BTMItem curated;
  curated.Name = "(null)";
  curated.Type = "curated";
  curated.Identifier = "com.example.curated";
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(fieldsOf(items[0]), fieldsOf(daemon));
  EXPECT_EQ(fieldsOf(items[1]), fieldsOf(app));
  EXPECT_EQ(fieldsOf(items[2]), fieldsOf(helper));
  EXPECT_EQ(fieldsOf(items[3]), fieldsOf(curated));
  EXPECT_EQ(items[0].Label(), "com.example.daemon");
}

TEST(ParseBTM, OtherUsersSectionsGiveNothing) {
  auto other = parseBTM(kDump, {"502"});
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].Identifier, "com.example.other.user");
  EXPECT_TRUE(parseBTM(kDump, {}).empty());
  EXPECT_TRUE(parseBTM("", kAccepted).empty());
}

// One record after a given header line, to see whether that line opened an
// accepted section.
TEST(ParseBTM, SectionHeaders) {
  struct Case {
    std::string_view header;
    bool accepted;
  } cases[] = {
      {"Records for UID 501 : 0A1B2C3D", true},
      {"   Records for UID -2 : X   ", true},
      {"Records for UID 0", true},
      {"Records for UID 501:", true},
      {"Records for UID 5012 : X", false},
      {"Records for UID 0501 : X", false},
      {"Records for UID 501x : X", false},
      {"Records for UID - : X", false},
      {"Records for UID : X", false},
      {"records for UID 501", false},
  };
  for (const auto& c : cases) {
    std::string text = std::string(c.header) + "\n#1:\nIdentifier: com.example.x\n";
    EXPECT_EQ(parseBTM(text, kAccepted).size(), c.accepted ? 1u : 0u) << c.header;
  }
}

TEST(ParseBTM, HeadersEndTheRecordBeingRead) {
  auto items = parseBTM(
      "Records for UID 501\n"
      "#1:\nIdentifier: a\n"
      "#2: not a header\nName: still a\n"
      "#x:\n#:\nDeveloper Name: still a too\n"
      "Records for UID 0\n"
      "Identifier: outside any record\n"
      "#12:\nIdentifier: b\n",
      kAccepted);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Identifier, "a");
  EXPECT_EQ(items[0].Name, "still a");
  EXPECT_EQ(items[0].Developer, "still a too");
  EXPECT_EQ(items[1].Identifier, "b");
}

// Parses one record holding the given key line.
BTMItem recordWith(std::string_view line) {
  auto items = parseBTM("Records for UID 0\n#1:\n" + std::string(line) + "\n", kAccepted);
  EXPECT_EQ(items.size(), 1u) << line;
  return items.empty() ? BTMItem{} : items[0];
}

TEST(ParseBTM, KeysAreExactAndSplitAtTheFirstColonSpace) {
  EXPECT_EQ(recordWith("Name: a: b ").Name, "a: b");
  EXPECT_EQ(recordWith("Name:   padded\t").Name, "padded");
  EXPECT_EQ(recordWith("name: lower").Name, "");
  EXPECT_EQ(recordWith("Name : spaced").Name, "");
  EXPECT_EQ(recordWith("Name:tight").Name, "");
  EXPECT_EQ(recordWith("Name:").Name, "");
}

TEST(ParseBTM, TypeKeepsItsWordsWithoutTheCode) {
  struct Case {
    std::string_view value, want;
  } cases[] = {
      {"legacy daemon (0x10010)", "legacy daemon"},
      {"app (0x2)", "app"},
      {"login item (0x4) (more)", "login item"},
      {"agent", "agent"},
      {"(0x2)", "(0x2)"},
      {"x (", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(recordWith("Type: " + std::string(c.value)).Type, c.want) << c.value;
}

TEST(ParseBTM, PathValuesAreCleaned) {
  struct Case {
    std::string_view value, want;
  } cases[] = {
      {"file:///Applications/Some%20App.app/", "/Applications/Some App.app"},
      {"/Library/LaunchAgents/com.example.plist", "/Library/LaunchAgents/com.example.plist"},
      {"Contents/Library/LoginItems/Helper.app/", "Contents/Library/LoginItems/Helper.app"},
      {"(null)", ""},
      {"file://localhost/Users/me/App.app/", "/Users/me/App.app"},
      {"file:///a%2Fb%25c", "/a/b%c"},
      {"file:///%ED%95%9C%EA%B8%80.app", "/\xED\x95\x9C\xEA\xB8\x80.app"},
      {"file:///p/q?query=1#fragment", "/p/q"},
      {"file:///", ""},
      {"file://", ""},
      {"file:///a//", "/a/"},
      {"/", ""},
      // Not well-formed URLs are kept as they are.
      {"file:///bad%zz/", "file:///bad%zz"},
      {"file:///cut%2", "file:///cut%2"},
      {"file:///cut%", "file:///cut%"},
      {"file:///ctl\x01name", "file:///ctl\x01name"},
      {"FILE:///upper", "FILE:///upper"},
      {"http://example.com/x/", "http://example.com/x"},
      // A NUL would make every system call see a shorter, different path.
      {"file:///App.app%00/../../etc", ""},
      {std::string_view("/App.app\0x", 10), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recordWith("URL: " + std::string(c.value)).Path, c.want) << c.value;
    EXPECT_EQ(recordWith("Executable Path: " + std::string(c.value)).Exec, c.want) << c.value;
  }
}

TEST(ParseBTM, DispositionSetsEnabledAndAllowed) {
  struct Case {
    std::string_view value;
    bool enabled, allowed;
  } cases[] = {
      {"[enabled, allowed, other] (0xb) trailing text", true, true},
      {"[disabled, allowed]", false, true},
      {"[enabled, disallowed, visible]", true, false},
      {"[ enabled ,allowed ]", true, true},
      {"[Enabled, Allowed]", false, false},
      {"enabled, allowed", false, false},
      {"[enabled, allowed", false, false},
      {"] [allowed]", false, true},
      {"[] (0)", false, false},
  };
  for (const auto& c : cases) {
    BTMItem item = recordWith("Disposition: " + std::string(c.value));
    EXPECT_EQ(item.Enabled, c.enabled) << c.value;
    EXPECT_EQ(item.Allowed, c.allowed) << c.value;
  }
}

TEST(ParseBTM, AssociatedBundleIDs) {
  using V = std::vector<std::string>;
  EXPECT_EQ(recordWith("Assoc. Bundle IDs: [com.example.a com.example.b]").AssocIDs,
            (V{"com.example.a", "com.example.b"}));
  EXPECT_EQ(recordWith("Assoc. Bundle IDs: [ com.example.a ]").AssocIDs, V{"com.example.a"});
  EXPECT_EQ(recordWith("Assoc. Bundle IDs: com.example.a").AssocIDs, V{"com.example.a"});
  EXPECT_EQ(recordWith("Assoc. Bundle IDs: [ ]").AssocIDs, V{});
  EXPECT_EQ(recordWith("Assoc. Bundle IDs: []").AssocIDs, V{});
}

TEST(ParseBTM, RepeatedIdentifierAndPathKeepsTheFirst) {
  auto items = parseBTM(
      "Records for UID 0\n"
      "#1:\nName: first\nIdentifier: com.x\nURL: file:///A.app/\n"
      "#2:\nName: second\nIdentifier: com.x\nURL: /A.app\n"
      "#3:\nName: other path\nIdentifier: com.x\nURL: /B.app\n"
      // Identifier "a|b" with path "c" is not identifier "a" with path "b|c".
      "#4:\nIdentifier: a|b\nURL: c\n"
      "#5:\nIdentifier: a\nURL: b|c\n",
      kAccepted);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].Name, "first");
  EXPECT_EQ(items[1].Name, "other path");
  EXPECT_EQ(items[2].Identifier, "a|b");
  EXPECT_EQ(items[3].Identifier, "a");
}

// A line of exactly the limit is read; a longer one ends the parse, and the
// record it interrupted is still kept.
TEST(ParseBTM, LineOverTheLimitEndsTheParse) {
  std::string exact = "Name: " + std::string(kBTMLine - 6, 'n');
  std::string tooLong = "Developer Name: " + std::string(kBTMLine - 15, 'd');
  ASSERT_EQ(exact.size(), kBTMLine);
  auto items = parseBTM("Records for UID 0\n#1:\nIdentifier: first\n" + exact +
                            "\r\n#2:\nIdentifier: second\n" + tooLong +
                            "\nURL: /never\n#3:\nIdentifier: third\n",
                        kAccepted);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Name.size(), kBTMLine - 6);
  EXPECT_EQ(items[1].Identifier, "second");
  EXPECT_EQ(items[1].Developer, "");
  EXPECT_EQ(items[1].Path, "");
}

}  // namespace
}  // namespace sorvo::clean
