#include "internal/clean/friendly.h"

#include <gtest/gtest.h>

#include "internal/i18n/i18n.h"

namespace sorvo::clean {
namespace {

class FriendlyTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::Set("ko"); }
  void TearDown() override { i18n::Set("ko"); }
};

TEST_F(FriendlyTest, NamesFolderNamesAndIdentifiers) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Spotify", "Spotify"},                           // a plain folder name stays
      {"com.spotify.client", "Spotify"},                // known
      {"com.spotify.client.helper", "Spotify 도우미"},  // known, with its role
      {"com.kakao.something", "카카오"},                // a known prefix
      {"line", "LINE"},
      {"com.foo.Bar", "Bar (foo)"},
      {"com.foo.Bar.helper", "Bar 도우미 (foo)"},
      {"com.foo.bar.ShipIt", "Bar 업데이트 파일 (foo)"},
      {"com.foo.helper", "Foo"},  // three components: no role appended, vendor equals product
      {"com.Foo.foo", "Foo"},     // vendor equal to the product ignoring case
      {"io.github.someone.App", "Someone"},
      {"com.foo.Bar.plist", "Bar (foo)"},
      {"ABCDE12345.group.com.foo.shared", "Foo"},
      {"not an id", "not an id"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(friendly(c.in), c.want) << c.in;
}

TEST_F(FriendlyTest, KnownNamesAreTranslated) {
  i18n::Set("en");
  EXPECT_EQ(friendly("com.kakao.KakaoTalkMac"), "KakaoTalk");
  EXPECT_EQ(knownName("com.naver.whale.helper"), "Naver Whale Helper");
  EXPECT_EQ(friendly("com.foo.Bar.widgets"), "Bar Widget (foo)");
}

TEST_F(FriendlyTest, KnownNameLooksUpTheLongestPrefix) {
  EXPECT_EQ(knownName("com.hancom.office.hwp"), "한글(한컴오피스)");
  EXPECT_EQ(knownName("com.hancom.office.other"), "한컴오피스");
  EXPECT_EQ(knownName("com.google.Chrome.updater"), "Google Chrome 업데이트 파일");
  EXPECT_EQ(knownName("com.google.chrome"), "Google Chrome");  // no role part
  EXPECT_EQ(knownName("com.unknown.app"), std::nullopt);
  EXPECT_EQ(knownName(""), std::nullopt);
}

TEST_F(FriendlyTest, TitleCaseOnlyChangesLowerCaseWords) {
  EXPECT_EQ(titleCase("spotify"), "Spotify");
  EXPECT_EQ(titleCase("obs2"), "Obs2");
  EXPECT_EQ(titleCase("iMovie"), "iMovie");
  EXPECT_EQ(titleCase("2fa"), "2fa");
  EXPECT_EQ(titleCase(""), "");
}

TEST_F(FriendlyTest, RoleWords) {
  EXPECT_EQ(roleWord("shipit"), "업데이트 파일");
  EXPECT_EQ(roleWord("app"), std::nullopt);
}

}  // namespace
}  // namespace sorvo::clean
