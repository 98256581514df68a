// The macOS rules run by the engine over a small fake home: scan, then
// clean everything offered.

#include "internal/clean/mac/mac_rules.h"

#include <sys/stat.h>

#include <filesystem>

#include "internal/clean/engine.h"
#include "internal/clean/mac/scan_fixture.h"

namespace sorvo::clean {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class MacEngine : public testing::FakeHome {};

bool exists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

TEST_F(MacEngine, ScanAndCleanEverythingOffered) {
  sys->FullDisk = true;
  const std::string cache = file("Library/Caches/com.foo.Gone/data");
  const std::string pref = file("Library/Preferences/com.foo.Gone.plist");
  const std::string data = home / "Library/Application Support/com.foo.Gone";
  file("Library/Application Support/com.foo.Gone/db");
  testing::setTreeTime(data, now - 24h * 30);
  const std::string temp = file("tmp/old.log", 4096, 100h);
  const std::string young = file("tmp/young.log", 4096, 1h);
  const std::string trashed = file(".Trash/earlier.txt");
  const std::string daemon =
      home.file("Library/LaunchDaemons/com.foo.Gone.helper.plist",
                "<plist><dict><key>Program</key><string>/missing/helper</string></dict></plist>");
  const std::string keep = file("Library/Preferences/com.kept.App.plist");
  sys->IDs = {"com.kept.App"};

  auto eng = NewWith(sys, MacRules(), env);
  Report rep = eng->Scan();
  std::vector<std::string> ids;
  std::map<std::string, int> counts;
  for (const Category& c : rep.Categories) {
    EXPECT_EQ(c.Error, "") << c.ID;
    counts[c.ID] = static_cast<int>(c.Items.size());
    for (const Item& it : c.Items) ids.push_back(it.ID);
  }
  EXPECT_EQ(counts, (std::map<std::string, int>{{"app-cache", 1},
                                                {"browser", 0},
                                                {"logs", 0},
                                                {"temp", 1},
                                                {"dev", 0},
                                                {"leftovers", 1},
                                                {"broken", 1},
                                                {"trash", 1}}));
  Result res = eng->Clean(rep, ids);
  EXPECT_TRUE(res.Skipped.empty()) << res.Skipped[0].Path << ": " << res.Skipped[0].Reason;
  EXPECT_FALSE(exists(cache));
  EXPECT_TRUE(exists(home / "Library/Caches/com.foo.Gone"));  // a cache folder stays, emptied
  EXPECT_FALSE(exists(temp));
  EXPECT_TRUE(exists(young));
  EXPECT_FALSE(exists(trashed));  // the Trash was emptied first ...
  for (const char* moved : {".Trash/com.foo.Gone.plist", ".Trash/com.foo.Gone", ".Trash/com.foo.Gone.helper.plist"})
    EXPECT_TRUE(exists(home / moved)) << moved;  // ... then received the leftovers and the daemon
  EXPECT_TRUE(exists(keep));
  EXPECT_GT(res.Trashed, 0);
  EXPECT_GT(res.Deleted, 0);
  EXPECT_EQ(res.Reason, "");
}

}  // namespace
}  // namespace sorvo::clean
