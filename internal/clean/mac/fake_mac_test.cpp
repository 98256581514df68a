#include "internal/clean/mac/fake_mac.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(FakeMac, FinderTrashStopsAtTheFirstFailure) {
  TempDir home;
  FakeMac sys;
  sys.Home = home.path();
  std::string a = home.file("a"), c = home.file("c");
  errors::Error err = sys.FinderTrash({a, home / "missing", c});
  EXPECT_TRUE(errors::Is(err, errTrash));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(c));  // after the failure nothing more moves
  EXPECT_TRUE(sys.trashedTo.empty());

  sys.RemoveErr = errCancelled;
  EXPECT_EQ(sys.FinderTrash({c}), errCancelled);
  EXPECT_TRUE(fs::exists(c));
}

TEST(FakeMac, FinderTrashNeverFollowsALinkOnTheWay) {
  TempDir home, outside;
  FakeMac sys;
  sys.Home = home.path();
  const std::string victim = outside.file("Tool.app/Contents/Info.plist");
  fs::create_directory_symlink(outside.path(), home / "Applications");
  EXPECT_TRUE(errors::Is(sys.FinderTrash({home / "Applications/Tool.app"}), errTrash));
  EXPECT_TRUE(fs::exists(victim));
}

TEST(FakeMac, BackgroundItemsAbsentIsNotEmpty) {
  FakeMac sys;
  EXPECT_FALSE(sys.BackgroundItems().has_value());
  sys.BTM.emplace();
  auto read = sys.BackgroundItems();
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->empty());
  EXPECT_EQ(sys.BTMCalls, 2);
}

TEST(FakeMac, SetLaunchRecordsAndUpdatesTheDomain) {
  FakeMac sys;
  sys.Launch.System["com.x"] = LaunchState{.PID = 42, .Loaded = true, .Disabled = false, .Enabled = true};
  EXPECT_FALSE(sys.SetLaunch("system", "com.x", "/Library/LaunchDaemons/com.x.plist", false));
  EXPECT_FALSE(sys.SetLaunch("gui", "com.y", "", true));
  EXPECT_EQ(sys.Toggled, (std::vector<std::string>{"system/com.x=false", "gui/com.y=true"}));
  LaunchInfo info = sys.LaunchStatus();
  EXPECT_EQ(info.System["com.x"],
            (LaunchState{.PID = 42, .Loaded = true, .Disabled = true, .Enabled = false}));
  EXPECT_EQ(info.User["com.y"], (LaunchState{.PID = 0, .Loaded = false, .Disabled = false, .Enabled = true}));

  sys.SetErr = errCancelled;
  EXPECT_EQ(sys.SetLaunch("gui", "com.y", "", false), errCancelled);
  EXPECT_EQ(sys.Toggled.size(), 2u);
  EXPECT_TRUE(sys.LaunchStatus().User["com.y"].Enabled);
}

TEST(FakeMac, OpenWaitRunsTheSimulatedUninstaller) {
  TempDir home;
  FakeMac sys;
  std::string app = home.dir("Applications/Foo.app");
  home.file("Library/Foo/data");
  sys.Uninstall[home / "Uninstall Foo.app"] = {app, home / "Library/Foo", home / "never-there"};
  EXPECT_FALSE(sys.OpenWait(home / "Uninstall Foo.app"));
  EXPECT_FALSE(sys.OpenWait(home / "Other.app"));
  EXPECT_EQ(sys.Opened, (std::vector<std::string>{home / "Uninstall Foo.app", home / "Other.app"}));
  EXPECT_FALSE(fs::exists(app));
  EXPECT_FALSE(fs::exists(home / "Library/Foo"));
  EXPECT_TRUE(fs::exists(home / "Library"));
}

TEST(FakeMac, AnswersFromItsFields) {
  FakeMac sys;
  sys.IDs = {"com.foo.bar"};
  sys.Names = {"Slack"};
  sys.RunIDs = {"com.run.app"};
  sys.RunNames = {"Zoom"};
  sys.Bad = {{"com.foo.plist", "bad header"}};
  const TimePoint used = TimePoint{} + std::chrono::hours(1000);
  sys.Used = {{"Foo.app", used}};
  sys.CertList = {Cert{.Name = "CA"}};

  EXPECT_TRUE(sys.Installed().UsesID("com.foo.bar.helper"));
  EXPECT_TRUE(sys.Installed().UsesName("Slack Helper"));
  EXPECT_EQ(sys.Running().Uses("com.run.app"), "com.run.app");
  EXPECT_EQ(sys.Running().Uses("zoomus"), "zoomus");
  EXPECT_EQ(sys.BadPlists({"/a/com.foo.plist", "/b/com.other.plist"}),
            (std::map<std::string, std::string>{{"/a/com.foo.plist", "bad header"}}));
  EXPECT_EQ(sys.LastUsed("/Applications/Foo.app"), used);
  EXPECT_EQ(sys.LastUsed("/Applications/Bar.app"), TimePoint{});
  EXPECT_EQ(sys.Certs().size(), 1u);
  EXPECT_FALSE(sys.FullDiskAccess());
  EXPECT_EQ(sys.AppIcon("/Applications/Foo.app"), "");

  sys.Bootout("com.x");
  sys.KillUnder({"/opt/a", "/opt/b"});
  EXPECT_EQ(sys.Booted, std::vector<std::string>{"com.x"});
  EXPECT_EQ(sys.Killed, (std::vector<std::string>{"/opt/a", "/opt/b"}));
}

}  // namespace
}  // namespace sorvo::clean
