// Installed and running applications: real bundles in a temporary folder,
// Spotlight's and the process list's answers through the fake runner.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>

#include "internal/clean/mac/mac_inventory.h"
#include "internal/clean/mac/mac_system.h"
#include "internal/clean/mac/mac_system_fake_tools.h"

namespace sorvo::clean {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::FakeTools;
using testing::infoPlist;
using testing::TempDir;

// A bundle at rel with its Info.plist in Contents.
std::string bundle(const TempDir& t, const std::string& rel,
                   std::initializer_list<std::pair<const char*, const char*>> members) {
  t.file(rel + "/Contents/Info.plist", infoPlist(members));
  return t / rel;
}

TEST(ReadBundle, WithoutAnIdentifierStillNamesTheApp) {
  TempDir t;
  AppSink sink(t.path());
  readBundle(bundle(t, "BankGuard.app", {{"CFBundleName", "Bank Guard"}, {"CFBundleDisplayName", "뱅크 가드"}}), true,
             sink);
  EXPECT_THAT(sink.found().ids, IsEmpty());
  EXPECT_THAT(sink.found().names, ElementsAre("Bank Guard", "뱅크 가드", "BankGuard"));
}

TEST(ReadBundle, InfoPlistDirectlyInsideAndNothingWithoutOne) {
  TempDir t;
  t.file("Flash.plugin/Info.plist", infoPlist({{"CFBundleIdentifier", "com.flash.plugin"}}));
  t.file("Empty.app/Contents/Resources/x", "");
  t.file("Broken.app/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier");
  AppSink sink(t.path());
  for (const char* name : {"Flash.plugin", "Empty.app", "Broken.app"}) readBundle(t / name, true, sink);
  EXPECT_THAT(sink.found().ids, ElementsAre("com.flash.plugin"));
  EXPECT_THAT(sink.found().names, ElementsAre("Flash"));
}

TEST(ReadBundle, DeepReadsTheHelpersInsideOneLevel) {
  TempDir t;
  const std::string main = bundle(t, "Main.app", {{"CFBundleIdentifier", "com.main.app"}});
  bundle(t, "Main.app/Contents/Library/LoginItems/Login.app", {{"CFBundleIdentifier", "com.main.login"}});
  bundle(t, "Main.app/Contents/Library/LoginItems/Login.app/Contents/Library/LoginItems/Deeper.app",
         {{"CFBundleIdentifier", "com.main.deeper"}});
  t.file("Main.app/Contents/XPCServices/Fetch.xpc/Contents/Info.plist", infoPlist({{"CFBundleIdentifier", "com.main.fetch"}}));
  bundle(t, "Main.app/Contents/PlugIns/Share.appex", {{"CFBundleIdentifier", "com.main.share"}});
  bundle(t, "Main.app/Contents/Library/SystemExtensions/Net.systemextension", {{"CFBundleIdentifier", "com.main.net"}});
  bundle(t, "Main.app/Contents/Frameworks/Core.framework", {{"CFBundleIdentifier", "com.main.core"}});
  bundle(t, "Main.app/Contents/Elsewhere/Hidden.app", {{"CFBundleIdentifier", "com.main.hidden"}});

  AppSink deep(t.path());
  readBundle(main, true, deep);
  EXPECT_THAT(deep.found().ids,
              UnorderedElementsAre("com.main.app", "com.main.login", "com.main.fetch", "com.main.share", "com.main.net"));

  AppSink shallow(t.path());
  readBundle(main, false, shallow);
  EXPECT_THAT(shallow.found().ids, ElementsAre("com.main.app"));
}

TEST(CollectFolder, BundlesAndPlainFoldersOfReasonableSize) {
  TempDir t;
  bundle(t, "Applications/Editor.app", {{"CFBundleIdentifier", "com.editor.app"}});
  bundle(t, "Applications/Editor.app/Contents/Helpers/Render.app", {{"CFBundleIdentifier", "com.editor.render"}});
  bundle(t, "Applications/Sound.prefPane", {{"CFBundleIdentifier", "com.sound.pane"}});
  bundle(t, "Applications/Sound.prefPane/Contents/Helpers/Mixer.app", {{"CFBundleIdentifier", "com.sound.mixer"}});
  bundle(t, "Applications/Vendor/Suite.app", {{"CFBundleIdentifier", "com.vendor.suite"}});
  bundle(t, "Applications/Vendor/Suite.app/Contents/Helpers/Agent.app", {{"CFBundleIdentifier", "com.vendor.agent"}});
  t.file("Applications/Vendor/readme.txt");
  bundle(t, "Applications/Vendor/Nested/Deep.app", {{"CFBundleIdentifier", "com.vendor.deep"}});
  bundle(t, "Applications/Archive/Old.app", {{"CFBundleIdentifier", "com.archive.old"}});
  for (int i = 0; i < 199; ++i) t.file("Applications/Archive/doc" + std::to_string(i));
  bundle(t, "Elsewhere/Linked.app", {{"CFBundleIdentifier", "com.linked.app"}});
  std::filesystem::create_symlink(t / "Elsewhere/Linked.app", t / "Applications/Linked.app");
  t.file("Applications/Stray.app", infoPlist({{"CFBundleIdentifier", "com.stray.file"}}));

  AppSink sink(t.path());
  collectFolder(t / "Applications", sink);
  // The archive has 200 entries with its application: not searched.
  EXPECT_THAT(sink.found().ids, UnorderedElementsAre("com.editor.app", "com.editor.render", "com.sound.pane",
                                                     "com.vendor.suite", "com.vendor.agent", "com.linked.app"));
}

TEST(CollectFolder, ApplicationDataAndCaskroomEntriesAreNames) {
  TempDir t;
  t.dir("Library/Application Support/com.vendor.sync");
  t.dir("Library/Application Support/Slack");
  t.file("Library/Application Support/settings.json");
  t.dir("homebrew/Caskroom/visual-studio-code");
  AppSink sink(t.path());
  collectFolder(t / "Library/Application Support", sink);
  collectFolder(t / "homebrew/Caskroom", sink);
  collectFolder(t / "missing", sink);
  EXPECT_THAT(sink.found().ids, ElementsAre("com.vendor.sync"));
  EXPECT_THAT(sink.found().names, ElementsAre("Slack", "com.vendor.sync", "settings.json", "visual-studio-code"));
}

TEST(CollectSpotlight, CopiesInDataLocationsCountOnlyForKnownApps) {
  TempDir t;
  const std::string home = t.path();
  const std::string mdfind =
      "/Applications/Known.app   kMDItemCFBundleIdentifier = com.known.app   kMDItemDisplayName = Known\n" +
      home + "/Library/Caches/dl/Known Copy.app   kMDItemCFBundleIdentifier = com.known.app.helper   "
             "kMDItemDisplayName = \"Helperina\"\n" +
      home + "/Library/Application Support/x/Stray.app   kMDItemCFBundleIdentifier = com.stray.tool   "
             "kMDItemDisplayName = Strayling\n"
             "/Users/Shared/Other.app   kMDItemCFBundleIdentifier = (null)   kMDItemDisplayName = Otherworld\n"
             "/Applications/Nameless.app   kMDItemCFBundleIdentifier = (null)   kMDItemDisplayName = (null)\n"
             "/Applications/Cut.app   kMDItemCFBundleIdentifier = com.cut";
  AppSink sink(home);
  collectSpotlight(mdfind, sink);
  const AppSink::Found found = sink.found();
  EXPECT_THAT(found.ids, ElementsAre("com.known.app", "com.cut"));
  EXPECT_THAT(found.names, ElementsAre("Known", "Known", "Nameless", "Cut"));
  EXPECT_EQ(found.data.size(), 3u);

  const clean::Installed index = sink.index();
  EXPECT_TRUE(index.UsesName("Helperina"));  // the copy of a known app adds its name, quotes trimmed
  EXPECT_FALSE(index.UsesID("com.stray.tool"));
  EXPECT_FALSE(index.UsesName("Strayling"));
  EXPECT_FALSE(index.UsesName("Otherworld"));
}

TEST(MacInstalled, BothCollectorsFeedOneIndex) {
  TempDir home;
  bundle(home, "Applications/Editor.app", {{"CFBundleIdentifier", "com.editor.app"}});
  home.file("Library/LaunchAgents/com.sync.agent.plist");
  home.file("Library/Services/Convert.workflow/Contents/Info.plist",
            infoPlist({{"CFBundleIdentifier", "com.convert.workflow"}}));
  FakeTools tools;
  tools.answer("/usr/bin/mdfind", {},
               {"/Applications/Spot.app   kMDItemCFBundleIdentifier = com.spot.only   kMDItemDisplayName = Spot\n"});
  macSystem sys(testing::macEnv(home.path()), true, tools.runner());

  const clean::Installed index = sys.Installed();
  for (const char* id : {"kr.sorvo.app", "com.editor.app", "com.sync.agent", "com.convert.workflow", "com.spot.only"})
    EXPECT_TRUE(index.UsesID(id)) << id;
  EXPECT_FALSE(index.UsesID("com.nobody.else"));
  EXPECT_TRUE(index.UsesName("Sorvo"));
  EXPECT_THAT(tools.runs(), ElementsAre("/usr/bin/mdfind -attr kMDItemCFBundleIdentifier -attr kMDItemDisplayName "
                                        "kMDItemCFBundleIdentifier == '*' [10s]"));
}

TEST(MacRunning, ListedBundlesAndProcessesWithTheirBundles) {
  TempDir t;
  bundle(t, "Player.app", {{"CFBundleIdentifier", "com.player.app"}});
  bundle(t, "Xcode.app", {{"CFBundleIdentifier", "com.apple.dt.Xcode"}});
  FakeTools tools;
  tools.answer("/usr/bin/lsappinfo", {"list"}, {" 1) \"Finder\" ASN:0x0-0x1001:\n    bundleID=\"com.apple.finder\"\n"});
  tools.answer("/bin/ps", {"-axo", "comm="},
               {"/sbin/launchd\n" + t / "Player.app/Contents/MacOS/Player\n" + "   \n" +
                t / "Player.app/Contents/MacOS/Player Helper\n" + t / "Xcode.app/Contents/Developer/usr/bin/git\n" +
                "/usr/sbin/syslogd\n"});
  macSystem sys(testing::macEnv(t.path()), false, tools.runner());

  const clean::Running running = sys.Running();
  for (const char* what : {"com.apple.finder", "com.player.app", "syslogd", "Player Helper"})
    EXPECT_EQ(running.Uses(what), what);
  // A tool inside Xcode's Developer folder is not Xcode running.
  EXPECT_EQ(running.Uses("com.apple.dt.Xcode"), "");
  EXPECT_THAT(tools.runs(), ElementsAre("/usr/bin/lsappinfo list [5s]", "/bin/ps -axo comm= [5s]"));
}

TEST(MacInventory, MissingToolsContributeNothing) {
  TempDir home;
  FakeTools none;
  macSystem sys(testing::macEnv(home.path()), false, none.runner());
  const clean::Installed index = sys.Installed();
  EXPECT_TRUE(index.UsesID("kr.sorvo.app"));
  EXPECT_FALSE(index.UsesID("com.spot.only"));
  EXPECT_EQ(sys.Running().Uses("com.apple.finder"), "");
  EXPECT_TRUE(sys.BadPlists({home / "a.plist"}).empty());
  EXPECT_EQ(sys.LastUsed(home / "A.app"), TimePoint{});
  EXPECT_EQ(sys.AppIcon(home / "A.app"), "");
}

}  // namespace
}  // namespace sorvo::clean
