#include "internal/update/feed.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvo::update {
namespace {

const std::string kDigest(64, 'a');

Feed goodFeed() {
  return Feed{.App = "sorvo",
              .Version = "2.2.0",
              .Notes = "",
              .Files = {{.OS = "macos", .Arch = "universal", .File = "mac/Sorvo-2.2.0.dmg", .Size = 1000, .SHA256 = kDigest},
                        {.OS = "windows", .Arch = "amd64", .File = "Sorvo-2.2.0.ZIP", .Size = 1, .SHA256 = kDigest}}};
}

TEST(Feed, ValidRejectsTheWholeFeed) {
  struct Case {
    const char* name;
    std::function<void(Feed&)> change;
    bool valid;
  } cases[] = {
      {"good", [](Feed&) {}, true},
      {"largest size", [](Feed& f) { f.Files[0].Size = (int64_t{1} << 30) - 1; }, true},
      {"upper-case digest", [](Feed& f) { f.Files[0].SHA256 = std::string(64, 'F'); }, true},
      {"16 files", [](Feed& f) { f.Files.resize(16, f.Files[0]); }, true},
      {"17 files", [](Feed& f) { f.Files.resize(17, f.Files[0]); }, false},
      {"no files", [](Feed& f) { f.Files.clear(); }, false},
      {"other app", [](Feed& f) { f.App = "Sorvo"; }, false},
      {"bad version", [](Feed& f) { f.Version = "2.2.0-beta"; }, false},
      {"1 GiB", [](Feed& f) { f.Files[0].Size = int64_t{1} << 30; }, false},
      {"empty file", [](Feed& f) { f.Files[0].Size = 0; }, false},
      {"negative size", [](Feed& f) { f.Files[0].Size = -5; }, false},
      {"dot-dot path", [](Feed& f) { f.Files[0].File = "mac/../../Sorvo.dmg"; }, false},
      {"absolute path", [](Feed& f) { f.Files[0].File = "/Sorvo.dmg"; }, false},
      {"mac file without .dmg", [](Feed& f) { f.Files[0].File = "Sorvo-2.2.0.zip"; }, false},
      {"unknown system", [](Feed& f) { f.Files[0].OS = "darwin"; }, false},
      {"63-character digest", [](Feed& f) { f.Files[0].SHA256.pop_back(); }, false},
      {"non-hex digest", [](Feed& f) { f.Files[0].SHA256[10] = 'g'; }, false},
  };
  for (const Case& c : cases) {
    Feed f = goodFeed();
    c.change(f);
    EXPECT_EQ(valid(f), c.valid) << c.name;
  }
}

TEST(Feed, SafeManifestPath) {
  struct Case {
    std::string path;
    bool safe;
  } cases[] = {
      {"Sorvo.dmg", true},          {"a/b_c-1.2/Sorvo.dmg", true}, {std::string(160, 'a'), true},
      {std::string(161, 'a'), false}, {"", false},                {"/Sorvo.dmg", false},
      {"../Sorvo.dmg", false},      {"a/..b", false},              {"a\\b.dmg", false},
      {"a b.dmg", false},           {"a%2e%2e/b.dmg", false},      {"a?b.dmg", false},
      {"sorvo\xc3\xa9.dmg", false}, {"a:b.dmg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(safeManifestPath(c.path), c.safe) << c.path;
}

TEST(Feed, DownloadsAreRelativeToTheFeedsFolder) {
  Feed f = goodFeed();
  f.Files[0].SHA256 = std::string(64, 'B');
  auto files = downloads(f, "https://dl.sorvo.app/sorvo/downloads/program/update.json?x=/y#z/w");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].OS, "macos");
  EXPECT_EQ(files[0].Name, "Sorvo-2.2.0.dmg");
  EXPECT_EQ(files[0].URL, "https://dl.sorvo.app/sorvo/downloads/program/mac/Sorvo-2.2.0.dmg");
  EXPECT_EQ(files[0].Bytes, 1000);
  EXPECT_EQ(files[0].SHA256, std::string(64, 'b'));
  EXPECT_EQ(files[1].Name, "Sorvo-2.2.0.ZIP");
}

TEST(Feed, DecodingIsTyped) {
  auto f = decodeFeed(R"({"app":"sorvo","version":"2.2.0","extra":[1],"files":[{"os":"macos","file":"a.dmg",
                        "size":12,"sha256":"ab"}]} trailing)");
  ASSERT_TRUE(f.has_value()) << f.error().message();
  EXPECT_EQ(f->Files.at(0).Size, 12);
  struct Case {
    const char* body;
  } bad[] = {
      {R"({"app":1})"},
      {R"({"files":{"os":"macos"}})"},
      {R"({"files":[{"size":"12"}]})"},
      {R"({"files":[{"size":1.5}]})"},
      {R"({"files":[{"size":18446744073709551615}]})"},
      {R"([1,2])"},
      {R"({"app":"sorvo")"},
      {""},
  };
  for (const Case& c : bad) EXPECT_FALSE(decodeFeed(c.body).has_value()) << c.body;
  auto site = decodeSiteAnswer(R"({"latest":"2.2.0","url":null,"downloads":[{"os":"macos","name":"S.dmg","url":"u","bytes":5}]})");
  ASSERT_TRUE(site.has_value());
  EXPECT_EQ(site->Downloads.at(0).Bytes, 5);
  EXPECT_TRUE(site->Downloads.at(0).SHA256.empty());
  EXPECT_FALSE(decodeSiteAnswer(R"({"latest":2.2})").has_value());
}

}  // namespace
}  // namespace sorvo::update
