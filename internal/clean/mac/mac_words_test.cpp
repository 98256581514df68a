#include "internal/clean/mac/mac_words.h"

#include <gtest/gtest.h>

namespace sorvo::clean {
namespace {

TEST(MacWords, DaemonNames) {
  for (const char* yes : {"cloudd", "nsurlsessiond", "trustd", "akd", "touristd", "syncagent", "x2d"})
    EXPECT_TRUE(isDaemonName(yes)) << yes;
  for (const char* no : {"", "Cloudd", "com.apple.d", "my-d", "spotify", "agents", "d d"})
    EXPECT_FALSE(isDaemonName(no)) << no;
}

TEST(MacWords, WordTables) {
  EXPECT_TRUE(isReservedCacheName("kr.sorvo.app"));
  EXPECT_TRUE(isReservedCacheName("cloudkit"));
  EXPECT_FALSE(isReservedCacheName("CloudKit"));  // callers lower-case
  EXPECT_TRUE(isBrowserCacheName("microsoft edge"));
  EXPECT_TRUE(isDevCacheName("homebrew"));
  EXPECT_TRUE(isSystemSupportWord("callhistorydb"));
  EXPECT_FALSE(isSystemSupportWord("spotify"));
  EXPECT_EQ(webCacheFolders().front(), "Cache");
  EXPECT_EQ(webCacheFolders().size(), 7u);
  EXPECT_EQ(webCacheMarkers().size(), 4u);
}

}  // namespace
}  // namespace sorvo::clean
