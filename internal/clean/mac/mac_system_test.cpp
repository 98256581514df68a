// The adapter's operations through the fake runner, real files in a
// temporary folder, and what fake mode leaves alone.

#include "internal/clean/mac/mac_system.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/clean/engine.h"
#include "internal/clean/mac/mac_system_fake_tools.h"
#include "internal/objc/objc.h"

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeTools;
using testing::infoPlist;
using testing::TempDir;

// Every entry below root, as paths relative to it.
std::vector<std::string> tree(const std::string& root) {
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(root)) entries.push_back(fs::relative(e.path(), root).string());
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(MacFakeMode, SimulatesWhatWouldChangeTheMachine) {
  TempDir home, outside;
  outside.file("keep.txt", "outside the fake home");
  const auto outsideBefore = tree(outside.path());
  home.file("Downloads/a.txt");
  home.file("Library/Caches/b.cache");
  home.file("Library/Logs/c.log");
  home.file(".Trash/a.txt", "already there");
  FakeTools tools;
  macSystem sys(testing::macEnv(home.path()), true, tools.runner(), testing::user501());

  EXPECT_TRUE(sys.FullDiskAccess());  // even with nothing readable to prove it
  EXPECT_FALSE(sys.Trash(home / "Downloads/a.txt"));
  EXPECT_TRUE(fs::exists(home / ".Trash/a 2.txt"));
  EXPECT_FALSE(sys.FinderTrash({home / "Library/Caches/b.cache", home / "Library/Logs/c.log"}));
  EXPECT_TRUE(fs::exists(home / ".Trash/b.cache"));
  EXPECT_TRUE(fs::exists(home / ".Trash/c.log"));
  errors::Error missing = sys.FinderTrash({home / "gone", home / "Downloads"});
  EXPECT_TRUE(errors::Is(missing, errTrash)) << missing.message();
  EXPECT_TRUE(fs::exists(home / "Downloads"));  // the first failure ends the moves
  EXPECT_TRUE(errors::Is(sys.Trash(home / "gone"), errTrash));
  // A folder on the way swapped for a link to the outside since the caller
  // judged the path: the simulated Finder refuses it instead of following.
  fs::create_directory_symlink(outside.path(), home / "Swapped");
  EXPECT_TRUE(errors::Is(sys.FinderTrash({home / "Swapped/keep.txt"}), errTrash));

  EXPECT_EQ(sys.BackgroundItems(), std::nullopt);
  EXPECT_THAT(sys.Certs(), IsEmpty());
  sys.Bootout("com.example.agent");
  EXPECT_FALSE(sys.OpenWait("/Applications/Uninstall.app"));
  sys.KillUnder({"/Applications"});
  EXPECT_THAT(tools.runs(), IsEmpty());
  EXPECT_EQ(tree(outside.path()), outsideBefore);
}

TEST(MacTrash, WithoutFoundationFailsWithTheTrashErrorEveryTime) {
  if (objc::foundation()) GTEST_SKIP() << "Foundation is present: Trash would move a real file";
  TempDir home;
  const std::string file = home.file("Downloads/report.pdf");
  FakeTools tools;
  macSystem sys(testing::macEnv(home.path()), false, tools.runner(), testing::user501());
  const errors::Error first = sys.Trash(file);
  const errors::Error second = sys.Trash(file);
  EXPECT_TRUE(errors::Is(first, errTrash));
  EXPECT_TRUE(first.message().starts_with("휴지통으로 이동할 수 없습니다: ")) << first.message();
  EXPECT_NE(first.message().find("libobjc"), std::string::npos) << first.message();
  EXPECT_EQ(second.message(), first.message());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(home / ".Trash"));
}

// Foundation would resolve a relative path against the working folder and
// trash whatever lies there; an empty one it may answer with an exception.
TEST(MacTrash, OnlyAbsolutePathsReachTheFileManager) {
  FakeTools tools;
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());
  for (const char* path : {"", "sorvo-no-such-file", "Library/Caches/x", "./x"}) {
    const errors::Error err = sys.Trash(path);
    EXPECT_TRUE(errors::Is(err, errTrash)) << path;
    EXPECT_NE(err.message().find("not an absolute path"), std::string::npos) << path << ": " << err.message();
  }
  EXPECT_THAT(tools.runs(), IsEmpty());
}

TEST(MacFinderTrash, PathsAreTheScriptsArgumentsNeverItsText) {
  FakeTools tools;
  std::vector<proc::Command> seen;
  tools.onRun = [&](const proc::Command& c) { seen.push_back(c); };
  tools.answer("/usr/bin/osascript", {}, {""});
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());

  const std::string odd = "/Applications/x\" to quit\ndo shell script \"id.app";
  EXPECT_FALSE(sys.FinderTrash({"/Applications/Bank Guard.app", odd}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].tool, "/usr/bin/osascript");
  EXPECT_EQ(seen[0].limit, std::chrono::seconds(600));
  EXPECT_TRUE(seen[0].withStderr);
  EXPECT_EQ(seen[0].args, (std::vector<std::string>{"-e", "on run argv", "-e", "set targets to {}", "-e",
                                                     "repeat with p in argv", "-e",
                                                     "set end of targets to ((POSIX file (p as text)) as alias)", "-e",
                                                     "end repeat", "-e", "tell application \"Finder\" to delete targets",
                                                     "-e", "end run", "/Applications/Bank Guard.app", odd}));

  // A path osascript could take for an option never reaches it.
  errors::Error relative = sys.FinderTrash({"/Applications/A.app", "-e"});
  EXPECT_TRUE(errors::Is(relative, errTrash));
  EXPECT_EQ(seen.size(), 1u);

  FakeTools refused;
  refused.answer("/usr/bin/osascript", {}, {"execution error: Not authorized to send Apple events to Finder. (-1743)\n",
                                            proc::Outcome::Exited, 1});
  macSystem other(testing::macEnv("/Users/kim"), false, refused.runner(), testing::user501());
  EXPECT_EQ(other.FinderTrash({"/Applications/A.app"}), errFinder);
}

TEST(MacFullDiskAccess, AnyProtectedPlaceThatCanBeRead) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;
    bool want;
  } cases[] = {
      {"nothing there", [](const TempDir&) {}, false},
      {"Safari's folder", [](const TempDir& h) { h.dir("Library/Safari"); }, true},
      {"the Trash", [](const TempDir& h) { h.dir(".Trash"); }, true},
      {"the privacy database, a file",
       [](const TempDir& h) { h.file("Library/Application Support/com.apple.TCC/TCC.db"); }, true},
      // A pipe where a folder should be: opened without waiting for a writer.
      {"a pipe", [](const TempDir& h) { ASSERT_EQ(::mkfifo((h / ".Trash").c_str(), 0600), 0); }, true},
  };
  for (const Case& c : cases) {
    TempDir home;
    c.make(home);
    FakeTools tools;
    macSystem sys(testing::macEnv(home.path()), false, tools.runner(), testing::user501());
    EXPECT_EQ(sys.FullDiskAccess(), c.want) << c.name;
  }
}

TEST(MacBadPlists, ValidatesInBatchesOfAHundred) {
  std::vector<std::string> paths;
  for (int i = 0; i < 250; ++i) paths.push_back("/Users/kim/Library/Preferences/p" + std::to_string(i) + ".plist");
  FakeTools tools;
  std::vector<proc::Command> seen;
  tools.onRun = [&](const proc::Command& c) { seen.push_back(c); };
  tools.answer("/usr/bin/plutil", {"-lint", "-s", paths[0]},
               {paths[7] + ": Unexpected character b at line 1\n" + paths[150] + ": not this batch's\n",
                proc::Outcome::Exited, 1});
  tools.answer("/usr/bin/plutil", {"-lint", "-s", paths[200]},
               {paths[249] + ": Encountered unexpected EOF\n" + paths[220], proc::Outcome::Exited, 1});
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());

  EXPECT_EQ(sys.BadPlists(paths), (std::map<std::string, std::string>{
                                      {paths[7], "Unexpected character b at line 1"},
                                      {paths[249], "Encountered unexpected EOF"}}));
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::size_t from = i * 100, to = std::min<std::size_t>(paths.size(), from + 100);
    std::vector<std::string> want = {"-lint", "-s"};
    want.insert(want.end(), paths.begin() + static_cast<std::ptrdiff_t>(from), paths.begin() + static_cast<std::ptrdiff_t>(to));
    EXPECT_EQ(seen[i].tool, "/usr/bin/plutil");
    EXPECT_EQ(seen[i].args, want) << "batch " << i;
    EXPECT_EQ(seen[i].limit, std::chrono::seconds(20));
    EXPECT_TRUE(seen[i].withStderr);
  }
  EXPECT_TRUE(sys.BadPlists({}).empty());
  EXPECT_EQ(seen.size(), 3u);
}

TEST(MacLastUsed, AsksSpotlightForTheUseCountAndDate) {
  FakeTools tools;
  tools.answer("/usr/bin/mdls", {},
               {"kMDItemLastUsedDate = 2024-05-01 09:30:00 +0000\nkMDItemUseCount     = 12\n"});
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());
  using namespace std::chrono;
  EXPECT_EQ(sys.LastUsed("/Applications/Chess.app"), sys_days{2024y / May / 1} + 9h + 30min);
  EXPECT_THAT(tools.runs(), ElementsAre("/usr/bin/mdls -name kMDItemUseCount -name kMDItemLastUsedDate "
                                        "/Applications/Chess.app [5s]"));
}

TEST(MacAppIcon, ConvertsTheNamedIconOnceThroughATemporaryFile) {
  TempDir t;
  struct Case {
    const char* bundle;
    const char* iconFile;  // CFBundleIconFile, nullptr for none
    const char* present;   // the file in Contents/Resources
    const char* converted; // what sips is given, nullptr when it must not run
  } cases[] = {
      {"Named.app", "Icon", "Icon.icns", "Icon.icns"},
      {"Picture.app", "Icon.png", "Icon.png", "Icon.png"},
      {"Default.app", nullptr, "AppIcon.icns", "AppIcon.icns"},
      {"Absent.app", "Missing", "Other.icns", nullptr},
      {"Climbing.app", "../../../../etc/hosts", "hosts.icns", "hosts.icns"},
  };
  for (const Case& c : cases) {
    const std::string bundle = t / c.bundle;
    if (c.iconFile)
      t.file(std::string(c.bundle) + "/Contents/Info.plist", infoPlist({{"CFBundleIconFile", c.iconFile}}));
    else
      t.file(std::string(c.bundle) + "/Contents/Info.plist", infoPlist({{"CFBundleName", "Default"}}));
    t.file(std::string(c.bundle) + "/Contents/Resources/" + c.present, "icns bytes");

    FakeTools tools;
    std::vector<proc::Command> seen;
    tools.onRun = [&](const proc::Command& cmd) {
      seen.push_back(cmd);
      std::ofstream(cmd.args.back(), std::ios::binary) << "PNG of " << cmd.args[5];
    };
    tools.answer("/usr/bin/sips", {}, {""});
    macSystem sys(testing::macEnv(t.path()), false, tools.runner(), testing::user501());

    const std::string png = sys.AppIcon(bundle);
    if (!c.converted) {
      EXPECT_EQ(png, "") << c.bundle;
      EXPECT_THAT(seen, IsEmpty()) << c.bundle;
      continue;
    }
    const std::string icon = bundle + "/Contents/Resources/" + c.converted;
    EXPECT_EQ(png, "PNG of " + icon) << c.bundle;
    ASSERT_EQ(seen.size(), 1u) << c.bundle;
    const std::string out = seen[0].args.back();
    EXPECT_THAT(seen[0].args, ElementsAre("-s", "format", "png", "-Z", "64", icon, "--out", out));
    EXPECT_EQ(seen[0].limit, std::chrono::seconds(10));
    EXPECT_EQ(fs::path(out).parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(fs::path(out).filename().string().starts_with("sorvo-icon-")) << out;
    EXPECT_TRUE(out.ends_with(".png")) << out;
    EXPECT_FALSE(fs::exists(out)) << "the temporary file stays behind";

    EXPECT_EQ(sys.AppIcon(bundle), png);
    EXPECT_EQ(seen.size(), 1u) << "converted again";
  }
}

TEST(MacAppIcon, ABundleWithoutAnIconIsAskedOnce) {
  TempDir t;
  FakeTools tools;
  macSystem sys(testing::macEnv(t.path()), false, tools.runner(), testing::user501());
  EXPECT_EQ(sys.AppIcon(t / "Bare.app"), "");
  // Even once it gains one, the empty answer stands for this process.
  t.file("Bare.app/Contents/Info.plist", infoPlist({{"CFBundleIconFile", "Icon"}}));
  t.file("Bare.app/Contents/Resources/Icon.icns");
  EXPECT_EQ(sys.AppIcon(t / "Bare.app"), "");
  EXPECT_THAT(tools.runs(), IsEmpty());
}

TEST(MacAppIcon, RequestsFromSeveralThreadsShareOneCache) {
  TempDir t;
  std::vector<std::string> bundles;
  for (const char* name : {"One.app", "Two.app", "Three.app"}) {
    t.file(std::string(name) + "/Contents/Info.plist", infoPlist({{"CFBundleIconFile", "Icon"}}));
    t.file(std::string(name) + "/Contents/Resources/Icon.icns");
    bundles.push_back(t / name);
  }
  FakeTools tools;
  tools.onRun = [](const proc::Command& cmd) { std::ofstream(cmd.args.back()) << "PNG of " << cmd.args[5]; };
  tools.answer("/usr/bin/sips", {}, {""});
  macSystem sys(testing::macEnv(t.path()), false, tools.runner(), testing::user501());
  std::vector<std::string> got(8 * bundles.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
      threads.emplace_back([&, i] { got[i] = sys.AppIcon(bundles[i % bundles.size()]); });
  }
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], "PNG of " + bundles[i % bundles.size()] + "/Contents/Resources/Icon.icns") << i;
  const std::size_t conversions = tools.runs().size();
  EXPECT_GE(conversions, bundles.size());
  EXPECT_LE(conversions, got.size());
  for (const std::string& b : bundles) (void)sys.AppIcon(b);
  EXPECT_EQ(tools.runs().size(), conversions);
}

TEST(MacOpenWait, WaitsForANewInstanceOfAnApplication) {
  struct Case {
    const char* path;
    FakeTools::Answer answer;
    const char* run;
    const char* error;
  } cases[] = {
      {"/Applications/Bank Uninstaller.app", {""}, "/usr/bin/open -W -n /Applications/Bank Uninstaller.app [1800s]", ""},
      {"/Library/Bank/uninstall.pkg", {""}, "/usr/bin/open -W /Library/Bank/uninstall.pkg [1800s]", ""},
      {"/Library/Bank/gone.pkg", {"", proc::Outcome::Exited, 1}, "/usr/bin/open -W /Library/Bank/gone.pkg [1800s]",
       "exit status 1"},
  };
  for (const Case& c : cases) {
    FakeTools tools;
    tools.answer("/usr/bin/open", {}, c.answer);
    macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());
    EXPECT_EQ(sys.OpenWait(c.path).message(), c.error) << c.path;
    EXPECT_THAT(tools.runs(), ElementsAre(c.run));
  }
}

TEST(MacKillUnder, TerminatesTheUsersProcessesBelowThePaths) {
  FakeTools tools;
  tools.answer("/bin/ps", {"-axo", "pid=,uid=,comm="},
               {"    1   0 /sbin/launchd\n"
                "  501 501 /usr/libexec/secd\n"
                " 1501 501 /Applications/Bank Guard.app/Contents/MacOS/Bank Guard\n"
                " 1502 502 /Applications/Bank Guard.app/Contents/MacOS/Bank Guard\n"
                " 4242 501 /Applications/Bank Guard.app/Contents/MacOS/sorvo-like\n"
                " 1601 501 /Library/BankAgent/agentd\n"});
  testing::Signals signals;
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), signals.process(501, 4242));
  sys.KillUnder({"/Applications/Bank Guard.app", "/Library/BankAgent/agentd"});
  EXPECT_EQ(signals.sent, (std::vector<std::pair<int64_t, int>>{{1501, SIGTERM}, {1601, SIGTERM}}));
  EXPECT_THAT(tools.runs(), ElementsAre("/bin/ps -axo pid=,uid=,comm= [5s]"));
  sys.KillUnder({});
  EXPECT_EQ(tools.runs().size(), 1u);
}

// A self-signed certificate in PEM, as the keychain tool prints one.
std::string certificate(const std::string& commonName) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                          EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> x509(X509_new(), X509_free);
  X509_set_version(x509.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 7);
  X509_gmtime_adj(X509_getm_notBefore(x509.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(x509.get()), 86400);
  X509_NAME* name = X509_get_subject_name(x509.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(x509.get(), name);
  X509_set_pubkey(x509.get(), key.get());
  X509_sign(x509.get(), key.get(), EVP_sha256());
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), x509.get());
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return "SHA-256 hash: 00FF\nSHA-1 hash: 00FF\n" + std::string(data, static_cast<std::size_t>(size));
}

TEST(MacCerts, SystemKeychainFirstThenTheLoginKeychain) {
  FakeTools tools;
  tools.answer("/usr/bin/security", {"find-certificate", "-a", "-Z", "-p", "/Library/Keychains/System.keychain"},
               {certificate("Bank Root CA")});
  const std::string login = certificate("Sign Korea Root");
  tools.answer("/usr/bin/security", {"find-certificate", "-a", "-Z", "-p", "/Users/kim/Library/Keychains/login.keychain-db"},
               {certificate("Login One") + login.substr(0, login.size() / 2)});
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());

  const std::vector<Cert> certs = sys.Certs();
  ASSERT_EQ(certs.size(), 2u);
  EXPECT_EQ(certs[0].Name, "Bank Root CA");
  EXPECT_EQ(certs[0].Keychain, "system");
  EXPECT_EQ(certs[1].Name, "Login One");
  EXPECT_EQ(certs[1].Keychain, "login");
  EXPECT_THAT(tools.runs(),
              ElementsAre("/usr/bin/security find-certificate -a -Z -p /Library/Keychains/System.keychain [15s]",
                          "/usr/bin/security find-certificate -a -Z -p /Users/kim/Library/Keychains/login.keychain-db [15s]"));
}

constexpr const char* kDump = R"(========================
 Records for UID 501 : 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9
========================

 Items:

 #1:
                 Name: Bank Helper
                 Type: login item (0x4)
          Disposition: [enabled, allowed, visible, notified] (0xb)
           Identifier: 4.com.bank.helper
                  URL: file:///Applications/Bank.app/Contents/Library/LoginItems/Helper.app/

========================
 Records for UID 502 : 11111111-2222-3333-4444-555555555555
========================

 #1:
                 Name: Someone Else
           Identifier: 2.com.other.user

========================
 Records for UID -2 : FFFFEEEE-DDDD-CCCC-BBBB-AAAAFFFFFFFE
========================

 #1:
                 Name: Bank Daemon
                 Type: legacy daemon (0x10010)
           Identifier: 16.com.bank.daemon
                  URL: file:///Library/LaunchDaemons/com.bank.daemon.plist
 #2:
                 Name: Cut Sh)";

TEST(MacBackgroundItems, ReadsThisUsersAndTheSharedSections) {
  FakeTools tools;
  tools.answer("/usr/bin/sfltool", {"dumpbtm"}, {kDump});
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());
  auto items = sys.BackgroundItems();
  ASSERT_TRUE(items.has_value());
  std::vector<std::string> names;
  for (const BTMItem& i : *items) names.push_back(i.Name);
  EXPECT_THAT(names, ElementsAre("Bank Helper", "Bank Daemon", "Cut Sh"));
  EXPECT_EQ((*items)[0].Path, "/Applications/Bank.app/Contents/Library/LoginItems/Helper.app");
  EXPECT_THAT(tools.runs(), ElementsAre("/usr/bin/sfltool dumpbtm [180s]"));

  for (const char* unread : {"", "sfltool: this operation requires root\n", "Items:\n #1:\n Name: x\n"}) {
    FakeTools other;
    other.answer("/usr/bin/sfltool", {"dumpbtm"}, {unread, proc::Outcome::Exited, 1});
    macSystem denied(testing::macEnv("/Users/kim"), false, other.runner(), testing::user501());
    EXPECT_EQ(denied.BackgroundItems(), std::nullopt) << unread;
  }
}

TEST(MacNewFor, DarwinWithAFakeHomeGetsTheAdapterInFakeMode) {
  TempDir home;
  auto engine = NewFor(home.path(), OS::Darwin);
  ASSERT_TRUE(engine.has_value()) << engine.error().message();
  ASSERT_NE(std::dynamic_pointer_cast<macSystem>((*engine)->Sys), nullptr);
  EXPECT_EQ((*engine)->Env.Home, home.path());
  EXPECT_TRUE((*engine)->Sys->FullDiskAccess());
  EXPECT_EQ(macOps((*engine)->Sys)->BackgroundItems(), std::nullopt);
  const Report report = (*engine)->Scan();
  EXPECT_TRUE(report.FullDisk);
}

}  // namespace
}  // namespace sorvo::clean
