// The Windows engine as NewFor and NewWith assemble it.

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clean/engine.h"
#include "internal/clean/fake_system.h"
#include "internal/clean/test_support.h"
#include "internal/clean/tools/apps.h"
#include "internal/clean/win/fake_win.h"
#include "internal/clean/win/rules.h"
#include "tools/demohome_windows.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

const Item* itemWithPath(const Report& r, const std::string& cat, const std::string& path) {
  for (const Category& c : r.Categories)
    if (c.ID == cat)
      for (const Item& it : c.Items)
        for (const Target& t : it.Paths)
          if (t.Path == path) return &it;
  return nullptr;
}

TEST(WinEngine, ProgramsKnownOnlyFromTheUninstallRegistryKeepTheirData) {
  TempDir t;
  ASSERT_EQ(demo::buildWindowsHome(t.path(), false), "");
  auto e = NewFor(t.path(), OS::Windows);
  ASSERT_TRUE(e);
  const Report r = (*e)->Scan();
  const std::string roaming = t / "Users/tester/AppData/Roaming/";
  EXPECT_NE(itemWithPath(r, "leftovers", roaming + "Winamp"), nullptr);
  // Bandizip is registered on a drive the simulation cannot examine, so it
  // counts as installed; Notion's uninstaller is gone but its icon's program
  // is there.
  EXPECT_EQ(itemWithPath(r, "leftovers", roaming + "Bandizip"), nullptr);
  EXPECT_EQ(itemWithPath(r, "leftovers", roaming + "Notion"), nullptr);
  EXPECT_EQ(itemWithPath(r, "leftovers", roaming + "Spotify"), nullptr);
}

TEST(WinEngine, EmptyingTheBinCountsWhatItHoldsThen) {
  TempDir t;
  ASSERT_EQ(demo::buildWindowsHome(t.path(), false), "");
  auto e = NewFor(t.path(), OS::Windows);
  ASSERT_TRUE(e);
  const Report r = (*e)->Scan();
  auto win = std::dynamic_pointer_cast<FakeWin>((*e)->Win);
  ASSERT_NE(win, nullptr);
  std::string binID;
  for (const Category& c : r.Categories)
    if (c.ID == "trash" && !c.Items.empty()) binID = c.Items[0].ID;
  ASSERT_FALSE(binID.empty());
  // The bin filled up since the scan: what it holds now is freed.
  win->BinSize = 1000;
  const Result res = (*e)->Clean(r, {binID});
  EXPECT_TRUE(win->Emptied);
  EXPECT_EQ(res.Deleted, 1000);
  EXPECT_TRUE(res.Skipped.empty());
  EXPECT_EQ(win->RecycleBin().items, 0);
  // Without a simulated Windows the bin's target is refused.
  auto bare = NewWith(std::make_shared<FakeSystem>(), WinRules(), (*e)->Env);
  EXPECT_EQ(bare->Win, nullptr);
  const Result refused = bare->Clean(r, {binID});
  ASSERT_EQ(refused.Skipped.size(), 1u);
  EXPECT_EQ(refused.Deleted, 0);
}

struct WindowsLikeSystem : FakeSystem, FakeWin {};

TEST(NewWith, WinIsSetWhenTheSystemAlsoImplementsIt) {
  auto both = std::make_shared<WindowsLikeSystem>();
  auto e = NewWith(both, {}, Env{.OS = OS::Windows, .Home = "/h"});
  EXPECT_EQ(e->Win.get(), static_cast<WinSystem*>(both.get()));
  EXPECT_TRUE(e->Env.Now);  // a missing clock becomes the wall clock
  EXPECT_TRUE(e->BeforeRules);
  EXPECT_TRUE(e->Special);
  auto fileSide = NewWith(std::make_shared<FakeSystem>(), {}, Env{.OS = OS::Windows, .Home = "/h"});
  EXPECT_EQ(fileSide->Win, nullptr);
  EXPECT_FALSE(fileSide->Special);
}

TEST(NewFor, FakeWindowsRootHoldsASystemDriveWithOneUser) {
  TempDir tmp;
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  // Without a seed the simulated registry is empty.
  auto e = NewFor("fake", OS::Windows);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(e);
  const Env& env = (*e)->Env;
  EXPECT_EQ(env.OS, OS::Windows);
  EXPECT_EQ(env.Home, tmp / "fake/Users/tester");
  EXPECT_EQ(env.SysRoot, tmp / "fake");
  EXPECT_EQ((*e)->Rules.size(), 9u);
  auto sys = std::dynamic_pointer_cast<FakeSystem>((*e)->Sys);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->Home, tmp / "fake/Users/tester");
  EXPECT_TRUE(sys->FullDisk);
  ASSERT_NE((*e)->Win, nullptr);
  EXPECT_FALSE((*e)->Win->IsAdmin());
  EXPECT_EQ((*e)->Win->RegSubkeys("HKCU", "Software").error(), errNotFound);
}

TEST(WinEngine, BuiltinAppsOfTheAdministratorsDemoHomeGoForEveryUser) {
  TempDir t;
  ASSERT_EQ(demo::buildWindowsHome(t.path(), true), "");
  auto e = NewFor(t.path(), OS::Windows);
  ASSERT_TRUE(e);
  auto win = std::dynamic_pointer_cast<FakeWin>((*e)->Win);
  ASSERT_NE(win, nullptr);
  const AppReport r = (*e)->ScanApps();
  std::string id;
  for (const BuiltinApp& a : r.Apps)
    if (a.BundleID == "king.com.CandyCrushSaga") id = a.ID;
  ASSERT_FALSE(id.empty());
  const AppResult res = (*e)->RemoveApps(r, {id});
  ASSERT_EQ(res.Removed.size(), 1u);
  EXPECT_EQ(win->Removed, (std::vector<std::string>{"king.com.CandyCrushSaga_1.2550.0.0_x86__kgqvnymyfvs32",
                                                     "provisioned:king.com.CandyCrushSaga"}));
  EXPECT_TRUE(win->HasKey("HKLM",
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Appx\\AppxAllUserStore\\Deprovisioned\\"
                          "king.com.CandyCrushSaga_kgqvnymyfvs32"));
  EXPECT_TRUE(win->HasKey("HKLM", "Software\\Policies\\Microsoft\\Windows\\CloudContent"));
}

}  // namespace
}  // namespace sorvo::clean
