#include "internal/clean/guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "internal/clean/fs/walk.h"
#include "internal/clean/platform.h"
#include "internal/clean/system.h"
#include "internal/clean/test_support.h"
#include "internal/clean/win_system.h"

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;

const errors::Error allowed;

// A fake macOS home with the folders the cases need and a few symbolic links:
// Caches/mail-link -> Library/Mail, shortcut -> Library/Caches, and a .npm
// root that is itself a link to npm-real beside the home (another disk, say).
class GuardTest : public ::testing::Test {
 protected:
  GuardTest() {
    for (const char* dir : {"Library/Caches", "Library/Logs", "Library/Application Support/MobileSync/Backup",
                            "Library/Application Support/Google", "Library/Preferences", "Library/Containers",
                            "Library/Mail", ".Trash", "tmp", "bin", "Documents"})
      tmp.dir("home/" + std::string(dir));
    tmp.dir("npm-real");
    tmp.dir("sys/Library/Caches");
    fs::create_directory_symlink(h("Library/Mail"), h("Library/Caches/mail-link"));
    fs::create_directory_symlink(h("Library/Caches"), h("shortcut"));
    fs::create_directory_symlink(tmp / "npm-real", h(".npm"));
  }

  std::string h(const std::string& rel = "") const {
    return rel.empty() ? tmp / "home" : tmp / ("home/" + rel);
  }
  Env env() const { return Env{.OS = OS::Darwin, .Home = h(), .Temp = h("tmp"), .Bins = {h("bin")}}; }

  testing::TempDir tmp;
};

struct Case {
  std::string path;
  errors::Error want;
};

TEST_F(GuardTest, Check) {
  const Guard g = NewGuard(env());
  const Case cases[] = {
      {"", errNotAllowed},
      {"Library/Caches/x", errNotAllowed},
      {h("Library/Caches/../Preferences"), errNotAllowed},
      {h("Library/Caches//x"), errNotAllowed},
      {h("Library/Caches/x/"), errNotAllowed},
      {h("Library/Caches/./x"), errNotAllowed},
      {h("Library/Caches/") + std::string("\0x", 2), errNotAllowed},  // the system would see the root
      {h("Library/Caches"), errNotAllowed},  // a root itself is never removed
      {h("Library/Preferences"), errNotAllowed},
      {h("Documents/x"), errNotAllowed},
      {tmp / "sys/Library/Caches/x", errNotAllowed},  // system-wide folders are not roots
      {h("Library/Caches/com.apple.Safari"), allowed},
      {h("Library/Logs/com.apple.x"), allowed},
      {h("Library/Application Support/Google"), allowed},
      {h("Library/Application Support/Google/Chrome"), allowed},
      {h("Library/Application Support/com.apple.sharedfilelist"), errProtected},
      {h("Library/Preferences/.GlobalPreferences.plist"), errProtected},
      {h("Library/Containers/COM.APPLE.Notes"), errProtected},  // judged in lower case
      {h("Library/Application Support/MobileSync/Backup/x"), errProtected},
      {h("Library/Mail"), errProtected},
      {h("Library"), errProtected},  // contains protected folders
      {h(), errProtected},
      {h(".Trash/old.txt"), allowed},
      {h(".Trash/NPKI"), errProtected},
      {h(".Trash/x/nPkI/y"), errProtected},         // before the parent is even looked at
      {h(".Trash/NP\xE2\x84\xAAI"), errProtected},  // KELVIN SIGN lowers to k
      {h("tmp/old"), allowed},
      {h("bin/tool"), allowed},
      {h("Library/Caches/mail-link"), allowed},             // a link is judged where it lies
      {h("Library/Caches/mail-link/inbox"), errProtected},  // ... a path under it where it leads
      {h("shortcut/com.foo"), allowed},
      {h(".npm/_cacache"), allowed},  // the root was resolved when the guard was built
  };
  for (const Case& c : cases) {
    errors::Error got = g.Check(c.path);
    EXPECT_EQ(got, c.want) << c.path << " gave \"" << got.message() << "\"";
  }
}

TEST_F(GuardTest, CheckFailsWhenTheParentCannotBeResolved) {
  errors::Error err = NewGuard(env()).Check(h("Library/Caches/missing/x"));
  EXPECT_TRUE(errors::IsErrno(err, ENOENT)) << err.message();
  EXPECT_EQ(reason(err), "삭제 실패");
}

TEST_F(GuardTest, CheckContents) {
  const Guard g = NewGuard(env());
  const Case cases[] = {
      {h("Library/Caches"), allowed},
      {h("Library/Logs"), allowed},
      {h(".Trash"), allowed},
      {h("tmp"), allowed},
      {h("bin"), allowed},
      {h(".npm"), allowed},  // through the link to the resolved root
      {h("shortcut"), allowed},
      {h("Library/Preferences"), errNotAllowed},  // its root is not an apple root
      {h("Library/Caches/"), errNotAllowed},
      {h(".Trash") + std::string("\0x", 2), errNotAllowed},
      {h("Library/Caches/com.foo"), allowed},  // removable as a whole, so its contents too
      {h("Library/Application Support/com.apple.x"), errProtected},
      {h("Library/Mail"), errProtected},
  };
  for (const Case& c : cases) {
    errors::Error got = g.CheckContents(c.path);
    EXPECT_EQ(got, c.want) << c.path << " gave \"" << got.message() << "\"";
  }
}

TEST_F(GuardTest, ARootHoldingProtectedDataIsNeverEmptiedWhole) {
  Env e = env();
  e.Temp = h();
  EXPECT_EQ(NewGuard(e).CheckContents(h()), errProtected);
  e.Temp = "/";
  EXPECT_TRUE(NewGuard(e).CheckContents("/"));
  EXPECT_EQ(NewGuard(e).Check(h("Documents/x")), errNotAllowed);  // nor does "/" allow what is below it
  EXPECT_EQ(NewGuard(e).CheckContents(h("Library/Caches")), allowed);
}

// A temporary or program folder that is the home, or holds it or a
// protected place, is no root: nothing inside it passes through it.
TEST_F(GuardTest, ATempOrBinFolderAtOrAboveTheHomeIsNoRoot) {
  fs::create_directory_symlink(h(), h("tmp-home"));
  struct Way {
    const char* name;
    std::string temp, bin;
  } ways[] = {
      {"temp is the home", h(), ""},
      {"temp leads to the home", h("tmp-home"), ""},
      {"temp above the home", tmp.path(), ""},
      {"temp holds protected data", h("Library"), ""},
      {"bin is the home", h("tmp"), h()},
  };
  for (const Way& w : ways) {
    Env e = env();
    e.Temp = w.temp;
    if (!w.bin.empty()) e.Bins = {w.bin};
    const Guard g = NewGuard(e);
    EXPECT_EQ(g.Check(h("Documents")), errNotAllowed) << w.name;
    EXPECT_EQ(g.Check(h("Documents/report.pdf")), errNotAllowed) << w.name;
    EXPECT_NE(g.CheckContents(h("Documents")), allowed) << w.name;
    EXPECT_EQ(g.Check(h("Library/Caches/x")), allowed) << w.name;  // the other roots stay
  }
}

// A junk folder that a link leads to another place in the home — the
// temporary folder or a cache folder pointing at ~/Documents — would offer
// the user's own files: it is no root, and the scan drops what lies there.
TEST_F(GuardTest, ARootThatALinkLeadsElsewhereInTheHomeIsNoRoot) {
  fs::create_directory_symlink(h("Documents"), h("tmp-docs"));
  fs::remove(h(".npm"));
  fs::create_directory_symlink(h("Documents"), h(".npm"));
  Env e = env();
  e.Temp = h("tmp-docs");
  const Guard g = NewGuard(e);
  for (const std::string& p : {h("Documents/report.pdf"), h("tmp-docs/report.pdf"), h(".npm/report.pdf")})
    EXPECT_EQ(g.Check(p), errNotAllowed) << p;
  for (const std::string& p : {h("tmp-docs"), h(".npm")}) {
    EXPECT_NE(g.CheckContents(p), allowed) << p;
    EXPECT_TRUE(g.LinkedAway(p + "/report.pdf")) << p;
  }
  EXPECT_FALSE(g.LinkedAway(h("Documents/report.pdf")));
  EXPECT_FALSE(g.LinkedAway(h("tmp-docs-other/x")));
  EXPECT_EQ(g.Check(h("Library/Caches/x")), allowed);  // the other roots stay
}

// A home reached through a link of its own (macOS's /tmp is one) moves its
// roots with it: none of them is led elsewhere.
TEST_F(GuardTest, AHomeGivenThroughALinkKeepsItsRoots) {
  fs::create_directory_symlink(h(), tmp / "home-link");
  const std::string home = tmp / "home-link";
  const Guard g = NewGuard(Env{.OS = OS::Darwin, .Home = home, .Temp = home + "/tmp", .Bins = {home + "/bin"}});
  for (const char* rel : {"tmp/x", "bin/x", "Library/Caches/x", ".Trash/x", ".npm/x"}) {
    EXPECT_EQ(g.Check(home + "/" + rel), allowed) << rel;
    EXPECT_FALSE(g.LinkedAway(home + "/" + rel)) << rel;
  }
}

// The macOS disk ignores letter case by default: a protected place reached
// in other letters is the same folder.
TEST_F(GuardTest, MacProtectedPlacesIgnoreLetterCase) {
  const Guard mac = NewGuard(env());
  for (const char* rel : {"Library/Application Support/mobilesync", "Library/Application Support/MOBILESYNC",
                          "Library/keychains", "Library/MAIL"})
    EXPECT_EQ(mac.Check(h(rel)), errProtected) << rel;
  EXPECT_EQ(mac.Check(h("Library/Application Support/Mobile")), allowed);
}

// A protected place that is not there yet when the guard is built is still
// protected once it appears, also when the home is reached through a link
// and judged paths therefore name its real place.
TEST_F(GuardTest, AProtectedPlaceMadeLaterIsProtectedThroughALinkedHome) {
  fs::create_directory_symlink(h(), tmp / "home-link");
  Env e = env();
  e.Home = tmp / "home-link";
  const Guard g = NewGuard(e);
  tmp.file("home/Library/Application Support/AddressBook/Sources/db", "contacts");
  const std::string book = tmp / "home-link/Library/Application Support/AddressBook";
  for (const std::string& p : {book, book + "/Sources/db", h("Library/Application Support/AddressBook")})
    EXPECT_EQ(g.Check(p), errProtected) << p;
  EXPECT_EQ(g.Check(tmp / "home-link/Library/Application Support/Google"), allowed);
}

TEST_F(GuardTest, OtherRootsKeepTheProtectedPlaces) {
  const Guard junk = NewGuard(env());
  // A tool's own folders: the home's Library among them, as a user folder
  // could be named.
  const Guard tool = junk.withRoots({{h("Documents"), true}, {h("Library"), false}});
  const Case cases[] = {
      {h("Documents/film.mov"), allowed},
      {h("Library/Application Support/Google/x"), allowed},
      {h("Library/MAIL"), errProtected},  // as the macOS guard compares: in any case
      {h("Library/Application Support/MobileSync/Backup/x"), errProtected},
      {h("Documents/NPKI/cert.der"), errProtected},
      {h("Library/Caches/x"), allowed},
      {h("tmp/x"), errNotAllowed},  // a root of the junk clean only
  };
  for (const Case& c : cases) EXPECT_EQ(tool.Check(c.path), c.want) << c.path;
  // The junk clean's own roots stay as they were.
  EXPECT_EQ(junk.Check(h("Documents/film.mov")), errNotAllowed);
}

TEST_F(GuardTest, EntriesAndSparedPlacesInsideHeldFolders) {
  const Guard g = NewGuard(env());
  auto caches = HeldDir::open(g.Hold(h("Library/Caches/x")).value().dir().path());
  ASSERT_TRUE(caches);
  EXPECT_EQ(g.CheckEntry(**caches, "app"), allowed);
  EXPECT_EQ(g.CheckEntry(**caches, "NPKI"), errProtected);
  EXPECT_EQ(g.CheckEntry(**caches, "a/b"), errNotAllowed);
  EXPECT_EQ(g.CheckEntry(**caches, ".."), errNotAllowed);
  EXPECT_EQ(g.Spare(h("Library/Caches/app/npki")), errProtected);
  EXPECT_EQ(g.Spare(h("Library/Caches/app/npki-notes")), allowed);
  EXPECT_EQ(g.Spare(h("Library/Mail/inbox")), errProtected);
  EXPECT_EQ(g.Spare(h("Library/Caches/app/data")), allowed);
}

TEST_F(GuardTest, HoldRefusesALinkOnTheWay) {
  const Guard g = NewGuard(env());
  // Through the link the guard judges the real place and holds that.
  auto held = g.Hold(h("shortcut/app"));
  ASSERT_TRUE(held) << held.error().message();
  EXPECT_EQ(held->path(), h("Library/Caches/app"));
  // A folder the guard resolved, replaced by a link afterwards.
  EXPECT_TRUE(errors::Is(HeldPath::open(h("shortcut/app")).error(), errReplaced));
}

TEST_F(GuardTest, ManyThreadsShareOneGuard) {
  const Guard g = NewGuard(env());
  const Case cases[] = {
      {h("Library/Caches/com.apple.Safari"), allowed},
      {h("Library/Mail"), errProtected},
      {h("Library/Caches"), errNotAllowed},
  };
  std::atomic<int> wrong{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i)
          for (const Case& c : cases)
            if (g.Check(c.path) != c.want) ++wrong;
      });
  }
  EXPECT_EQ(wrong.load(), 0);
}

TEST(IsAppleName, SystemAndHiddenNames) {
  struct NameCase {
    const char* name;
    bool want;
  } cases[] = {
      {"com.apple.safari", true}, {"group.com.apple.notes", true},
      {"systemgroup.x", true},    {".hidden", true},
      {"abc.com.apple.x", true},  {"com.apple", true},
      {"is.workflow.my", true},   {"group.is.workflow.shortcuts", true},
      {"x.is.workflow.y", true},  {"com.tvappservices.x", true},
      {"com.applesauce", false},  {"Com.Apple.Safari", false},  // exact case: callers lower-case
      {"google", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(isAppleName(c.name), c.want) << c.name;
}

TEST(IsNPKI, AnyComponentInAnyCase) {
  EXPECT_TRUE(isNPKI("/Users/u/Library/Preferences/NPKI"));
  EXPECT_TRUE(isNPKI("/a/npki/b"));
  EXPECT_TRUE(isNPKI("npki"));
  EXPECT_FALSE(isNPKI("/a/npki2/b"));
  EXPECT_FALSE(isNPKI("/a/my-npki"));
}

TEST(Reason, ShortTextsInOrder) {
  struct ReasonCase {
    errors::Error err;
    const char* want;
  } cases[] = {
      {errNotAllowed, "보호된 위치"},
      {errors::Wrap(errProtected, "x"), "보호된 위치"},
      {errChanged, "검사 후 변경됨"},
      {errNotFolder, "검사 후 변경됨"},
      {errors::Sys(EACCES, "open"), "권한 없음"},
      {errors::Sys(EPERM), "권한 없음"},
      {errors::WrapBoth(errTrash, errors::Sys(EACCES)), "권한 없음"},  // permission comes first
      {errors::Sys(EBUSY), "사용 중"},
      {errors::Wrap(errTrash, "rename"), "휴지통 이동 실패"},
      {errNeedAdmin, "관리자 권한 필요"},
      {errors::Wrap(errBackup, "export"), "백업 실패"},
      {errors::Sys(ENOENT), "삭제 실패"},
      {errors::New("other"), "삭제 실패"},
  };
  for (const ReasonCase& c : cases) EXPECT_EQ(reason(c.err), c.want) << c.err.message();
}

}  // namespace
}  // namespace sorvo::clean
