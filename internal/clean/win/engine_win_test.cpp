// The Windows engine as NewFor assembles it over a generated fake drive.

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clean/engine.h"
#include "internal/clean/test_support.h"
#include "internal/clean/win/fake_win.h"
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
  auto e = NewFor(t.path(), "windows");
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
  auto e = NewFor(t.path(), "windows");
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
  (*e)->Win.reset();
  const Result refused = (*e)->Clean(r, {binID});
  ASSERT_EQ(refused.Skipped.size(), 1u);
  EXPECT_EQ(refused.Deleted, 0);
}

}  // namespace
}  // namespace sorvo::clean
