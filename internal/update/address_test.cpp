#include "internal/update/address.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/update/updater.h"

namespace sorvo::update {
namespace {

std::unique_ptr<Updater> updaterWith(std::map<std::string, std::string> vars) {
  return Updater::New("2.1.3", [vars](const char* name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  });
}

TEST(Address, DownloadAllowedOnlyOnExactDownloadHosts) {
  auto u = updaterWith({});
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://dl.sorvo.app/sorvo/x.dmg", true},
      {"https://SORVO.app/x", true},
      {"https://dl.tovlab.kr:8443/x", true},
      {"http://dl.sorvo.app/x", false},             // not HTTPS
      {"https://cdn.dl.sorvo.app/x", false},        // no subdomains
      {"https://dl.sorvo.app.evil.example/x", false},
      {"https://evilsorvo.app/x", false},
      {"https://dl.sorvo.app@evil.example/x", false},  // the host is evil.example
      {"https://evil.example@dl.sorvo.app/x", false},  // user information
      {"https://user:pw@dl.sorvo.app/x", false},
      {"https://@dl.sorvo.app/x", false},
      {"https:/@dl.sorvo.app/x", false},  // the parser takes one slash, or three, as two
      {"https:///me@dl.sorvo.app/x", false},
      {"https://127.0.0.1/x", false},  // local addresses only in debug mode
      {"http://localhost/x", false},
      {"dl.sorvo.app/x", false},
      {"", false},
      {"file:///etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(u->downloadAllowed(c.url), c.allowed) << c.url;
}

TEST(Address, DebugModeAcceptsLocalAddressesOnlyWithTheCheckOverride) {
  auto plain = updaterWith({{"SORVO_FEED_URL", "http://127.0.0.1:1/feed.json"}});
  EXPECT_FALSE(plain->debug());
  EXPECT_EQ(plain->FeedURL, "");  // ignored outside debug mode
  EXPECT_FALSE(plain->downloadAllowed("http://127.0.0.1:1/x"));

  auto dbg = updaterWith({{"SORVO_UPDATE_URL", "http://127.0.0.1:9/check"}, {"SORVO_FEED_URL", "http://127.0.0.1:9/f"}});
  EXPECT_TRUE(dbg->debug());
  EXPECT_EQ(dbg->CheckURL, "http://127.0.0.1:9/check");
  EXPECT_EQ(dbg->FeedURL, "http://127.0.0.1:9/f");
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://localhost:8080/x", true},  {"http://127.0.0.1/x", true},    {"http://127.8.9.1/x", true},
      {"http://[::1]:80/x", true},        {"http://10.1.2.3/x", true},     {"http://172.16.0.1/x", true},
      {"http://172.31.255.1/x", true},    {"http://192.168.1.1/x", true},  {"http://[fd00::1]/x", true},
      {"http://[::ffff:127.0.0.1]/x", true},
      {"http://172.32.0.1/x", false},     {"http://8.8.8.8/x", false},     {"http://example.com/x", false},
      {"http://[2001:db8::1]/x", false},  {"https://dl.sorvo.app/x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(dbg->downloadAllowed(c.url), c.allowed) << c.url;
}

TEST(Address, ReleaseNotesMustBeHTTPSOnASiteHost) {
  struct Case {
    const char* url;
    const char* kept;
  } cases[] = {
      {"https://sorvo.app/notes/2.2", "https://sorvo.app/notes/2.2"},
      {"https://blog.tovlab.kr/sorvo", "https://blog.tovlab.kr/sorvo"},
      {"http://sorvo.app/notes", kProductPage},
      {"https://evil.example/notes", kProductPage},
      {"https://notsorvo.app/", kProductPage},
      {"https://me@sorvo.app/", kProductPage},
      {"https:/@sorvo.app/", kProductPage},
      {"javascript:alert(1)", kProductPage},
      {"", kProductPage},
  };
  for (const Case& c : cases) EXPECT_EQ(acceptableNotes(c.url), c.kept) << c.url;
}

TEST(Address, NotesFollowTheInterfaceLanguage) {
  struct Case {
    const char* url;
    const char* lang;
    const char* want;
  } cases[] = {
      {kProductPage, "ja", "https://sorvo.app/ja/?from=sorvo"},
      {kProductPage, "zh-Hans", "https://sorvo.app/zh-cn/?from=sorvo"},
      {kProductPage, "pt-BR", "https://sorvo.app/pt/?from=sorvo"},
      {"https://Sorvo.App", "de", "https://Sorvo.App/de/"},
      {kProductPage, "ko", kProductPage},
      {kProductPage, "it", kProductPage},
      {"https://sorvo.app/notes/2.2", "ja", "https://sorvo.app/notes/2.2"},
      {"https://blog.tovlab.kr/", "ja", "https://blog.tovlab.kr/"},
  };
  for (const Case& c : cases) EXPECT_EQ(notesForLang(c.url, c.lang), c.want) << c.url << " " << c.lang;
}

}  // namespace
}  // namespace sorvo::update
