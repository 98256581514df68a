#include "internal/clean/index.h"

#include <gtest/gtest.h>

namespace sorvo::clean {
namespace {

struct TextCase {
  const char* in;
  const char* want;
};

TEST(CleanID, StripsSuffixesPrefixesAndNoiseComponents) {
  const TextCase cases[] = {
      {"ABCDE12345.com.foo.Bar.plist", "com.foo.Bar"},
      {"group.com.foo.shared", "com.foo.shared"},
      {"ABCDE12345.group.com.foo", "com.foo"},
      {"com.foo.0123456789abcdef", "com.foo"},
      {"com.foo.deadbeef", "com.foo.deadbeef"},        // eight hex characters stay
      {"com.foo.0123456789a", "com.foo.0123456789a"},  // eleven stay too
      {"com.foo.savedState.plist", "com.foo"},         // each suffix once, in order
      {"com.foo.plist.savedState", "com.foo.plist"},
      {"com.foo.Bar.binarycookies", "com.foo.Bar"},
      {"com.foo.lockfile", "com.foo"},
      {"com.foo.12345678-1234-1234-1234-123456789abc", "com.foo"},
      {"com.foo.12345678123412341234123456789ABC", "com.foo"},
      {"com.foo.12345678-1234-1234-1234", "com.foo.12345678-1234-1234-1234"},
      {"abcde12345.com.foo", "abcde12345.com.foo"},  // a team prefix is upper case
      {"com..foo.", "com.foo"},
      {"group.", ""},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(cleanID(c.in), c.want) << c.in;
}

TEST(NormName, KeepsLowerCaseLettersAndDigitsOnly) {
  const TextCase cases[] = {
      {"Visual Studio Code", "visualstudiocode"},
      {"Office 365", "office365"},
      {"com.foo.Bar", "comfoobar"},
      {"카카오톡", ""},
      {"\xE2\x84\xAA"
       "akao",
       "kakao"},  // KELVIN SIGN lowers to k
      {"\xC4\xB0"
       "stanbul",
       "istanbul"},  // capital I with dot above lowers to i
      {"\xC3\x9C"
       "ber",
       "ber"},  // other letters are dropped
      {"a\xFF\xFE"
       "b",
       "ab"},  // so are invalid bytes
  };
  for (const TextCase& c : cases) EXPECT_EQ(normName(c.in), c.want) << c.in;
}

TEST(LooksLikeID, ReverseDomainWithCleanComponents) {
  struct Case {
    const char* in;
    bool want;
  } cases[] = {
      {"com.foo", true},   {"IO.Bar.baz", true}, {"foo.bar", false},     {"com", false},
      {"com..foo", false}, {"com.foo.", false},  {"com.foo bar", false}, {"com.foo/bar", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeID(c.in), c.want) << c.in;
}

TEST(VendorOf, TwoComponentsOrThreeUnderASharedHost) {
  const TextCase cases[] = {
      {"com.foo.bar", "com.foo"},
      {"Com.Foo", "com.foo"},
      {"com.github.alice.x", "com.github.alice"},
      {"io.github.bob", "io.github.bob"},
      {"com.github", "com.github"},
      {"Foo", "foo"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(vendorOf(c.in), c.want) << c.in;
}

TEST(Meaningful, DropsALeadingDomainWordKeepingCase) {
  EXPECT_EQ(meaningful("com.Foo.Bar"), (std::vector<std::string>{"Foo", "Bar"}));
  EXPECT_EQ(meaningful("foo.bar"), (std::vector<std::string>{"foo", "bar"}));
  EXPECT_EQ(meaningful("com"), (std::vector<std::string>{"com"}));
  EXPECT_EQ(meaningful(""), std::vector<std::string>{""});
  EXPECT_EQ(meaningful("com..Foo"), (std::vector<std::string>{"", "Foo"}));  // empty components stay
  EXPECT_EQ(meaningful(".com.foo"), (std::vector<std::string>{"", "com", "foo"}));
}

TEST(ProductOf, ProductAndVendorWord) {
  struct Case {
    const char* id;
    const char* product;
    const char* vendor;
  } cases[] = {
      {"com.google.Chrome", "Chrome", "google"},
      {"com.github.someone.App", "someone", ""},  // "app" is generic
      {"com.github.someone.Tool", "Tool", "someone"},
      {"org.videolan.vlc", "vlc", "videolan"},
      {"com.foo.helper", "foo", ""},
      {"com.foo.a", "foo", ""},  // one letter names nothing
      {"com.foo", "foo", ""},
      {"Spotify", "Spotify", ""},
      {"foo.bar", "foo", ""},
      {"", "", ""},
      {"com.", "", ""},          // the component after the domain word is empty
      {".com.foo", "", ""},      // the first component is empty, not a domain word
      {"com..Chrome", "Chrome", ""},
  };
  for (const Case& c : cases) {
    auto [product, vendor] = productOf(c.id);
    EXPECT_EQ(product, c.product) << c.id;
    EXPECT_EQ(vendor, c.vendor) << c.id;
  }
}

TEST(RunningApp, InnermostBundleButNotDeveloperTools) {
  const TextCase cases[] = {
      {"/Applications/Xcode.app/Contents/Developer/usr/bin/git", ""},
      {"/Applications/Foo.app/Contents/MacOS/Foo", "/Applications/Foo.app"},
      {"/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B",
       "/Applications/A.app/Contents/Frameworks/B.app"},
      {".app/Contents/MacOS/x", ""},
      {"/usr/bin/ls", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(runningApp(c.in), c.want) << c.in;
}

TEST(DataBundle, UnderTheUsersLibraryOrShared) {
  EXPECT_TRUE(dataBundle("/Users/u/Library/Caches/x/Foo.app", "/Users/u"));
  EXPECT_TRUE(dataBundle("/Users/Shared/Foo.app", "/Users/u"));
  EXPECT_FALSE(dataBundle("/Applications/Foo.app", "/Users/u"));
  EXPECT_FALSE(dataBundle("/Users/u/LibraryX/Foo.app", "/Users/u"));
}

class InstalledTest : public ::testing::Test {
 protected:
  Installed in =
      NewInstalled({" com.foo.bar ", "com.github.bob.tool", "ABCDE12345.com.team.App", "org.python"},
                   {"Slack", "카카오톡", "ab"});
};

TEST_F(InstalledTest, UsesID) {
  struct Case {
    const char* id;
    bool want;
  } cases[] = {
      {"com.foo.bar", true},
      {"COM.FOO.BAR.plist", true},
      {"com.foo.bar.helper", true},  // a sub-identifier
      {"org.python.tool", true},     // ... also where the vendor differs
      {"com.foo.other", true},       // same vendor
      {"com.foo", true},             // a prefix of an installed id
      {"com.github.bob.other", true},
      {"com.github.alice.x", false},  // another maker under the shared host
      {"com.team.app", true},         // team prefix removed when added
      {"com.apple.anything", true},
      {"", true},
      {"group.", true},           // cleans to nothing
      {"com.other.slack", true},  // a component names an installed app
      {"net.other.thing", false},
      {"org.unrelated.sl", false},
  };
  for (const Case& c : cases) EXPECT_EQ(in.UsesID(c.id), c.want) << c.id;
}

TEST_F(InstalledTest, UsesName) {
  struct Case {
    const char* name;
    bool want;
  } cases[] = {
      {"Slack Helper", true},  // contains the installed name
      {"Sla", true},           // too short to judge
      {"카카오톡", true},      // normalises to nothing
      {"foobar", true},        // part of an id in the blob
      {"ToolBox", true},       // contains a meaningful id component
      {"GitHub Desktop", true},
      {"Bobcat", false},  // "bob" is too short to count as contained
      {"Chrome", false},
  };
  for (const Case& c : cases) EXPECT_EQ(in.UsesName(c.name), c.want) << c.name;
}

TEST_F(InstalledTest, AddRunningWidensTheIndex) {
  Running run = NewRunning({"com.run.app"}, {"Zoom"});
  EXPECT_FALSE(in.UsesID("com.run.app.x"));
  EXPECT_FALSE(in.UsesName("zoomus"));
  in.AddRunning(nullptr);
  in.AddRunning(&run);
  EXPECT_TRUE(in.UsesID("com.run.app.x"));
  EXPECT_TRUE(in.UsesName("zoomus"));
}

TEST_F(InstalledTest, DataBundlesOnlyWidenWhatIsKnown) {
  in.AddDataBundle("com.foo.extra", "Foo Extra Widget");  // same vendor as com.foo.bar
  EXPECT_TRUE(in.UsesName("FooExtraWidget"));
  in.AddDataBundle("net.unknown.app", "Unknown Thing");
  EXPECT_FALSE(in.UsesID("net.unknown.app"));
  EXPECT_FALSE(in.UsesName("Unknown Thing"));
  in.AddDataBundle("unknownthing", "Unknown Thing");  // no dot: not an identifier
  EXPECT_FALSE(in.UsesName("Unknown Thing"));
}

TEST(Running, Uses) {
  Running run = NewRunning({"com.foo.agent", " COM.Bar.App ", "  "}, {"zoom", "notesapp", "Helper", "abc"});
  struct Case {
    const char* s;
    bool used;
  } cases[] = {
      {"com.foo", true},          // a child runs
      {"com.foo.agent.x", true},  // a parent runs
      {"com.bar.app", true},
      {"com.fo", false},
      {"com", false},
      {"zoomus", true},   // begins with a running name
      {"notes", true},    // five characters: a running name may begin with it
      {"note", false},    // four are not enough for that
      {"helper", false},  // generic names are not kept
      {"abc", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(run.Uses(c.s), c.used ? c.s : "") << c.s;
  EXPECT_EQ(NewRunning({}, {"notes"}).Uses("note"), "");
}

}  // namespace
}  // namespace sorvo::clean
