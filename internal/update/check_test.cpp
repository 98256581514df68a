// The update check against real servers: the site and the feed over HTTPS
// under their real names, reached through a certificate authority made for
// the test.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <regex>

#include <nlohmann/json.hpp>

#include "internal/update/log.h"
#include "internal/update/test_servers.h"
#include "internal/update/updater.h"

namespace sorvo::update {
namespace {

using namespace std::chrono_literals;
using clean::testing::slurp;
using json = nlohmann::json;
using testing::TempDir;
using testing::TestPKI;
using testing::TestServer;

const char* kFeedPath = "/sorvo/downloads/program/update.json";

std::string feedJSON(const std::string& version, const std::string& file = "mac/Sorvo.dmg") {
  return json{{"app", "sorvo"},
              {"version", version},
              {"notes", "https://sorvo.app/notes/" + version},
              {"files", {{{"os", "macos"}, {"arch", "universal"}, {"file", file}, {"size", 10}, {"sha256", std::string(64, 'a')}}}}}
      .dump();
}

std::string siteJSON(const std::string& version, const std::string& url = "https://sorvo.app/site-notes") {
  return json{{"latest", version}, {"url", url}, {"downloads", json::array()}}.dump();
}

// The site, the feed and an attacker's host on one HTTPS server; each answer
// is set by the test and each request is recorded.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = https.routes();
    r.Post("/api/app/check", [this](const httplib::Request& req, httplib::Response& res) {
      record("site", req);
      while (siteStalls && !https.stopping()) std::this_thread::sleep_for(10ms);
      res.status = siteStatus;
      res.set_content(siteBody, "application/json");
    });
    r.Get(kFeedPath, [this](const httplib::Request& req, httplib::Response& res) {
      record("feed", req);
      if (!feedRedirect.empty()) return res.set_redirect(feedRedirect);
      if (feedEndless) {
        res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
          static const std::string head = R"({"app":"sorvo","notes":")", pad(16384, 'a');
          if (https.stopping()) return false;
          return sink.write(head.data(), head.size()) && sink.write(pad.data(), pad.size());
        });
        return;
      }
      res.status = feedStatus;
      res.set_content(feedBody, "application/json");
    });
    // /r/N redirects N more times before reaching the feed.
    r.Get(R"(/r/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      record("redirect", req);
      int n = std::stoi(req.matches[1]);
      res.set_redirect(n > 1 ? "/r/" + std::to_string(n - 1) : kFeedPath);
    });
    r.Get(R"(/evil/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      record("evil", req);
      res.set_content(feedJSON("9.0.0"), "application/json");
    });
    https.start();
  }

  void record(const std::string& who, const httplib::Request& req) {
    std::lock_guard lock(mu);
    hits[who]++;
    if (who != "evil" && req.has_header("Host") && req.get_header_value("Host").starts_with("evil")) hits["evil"]++;
    last[who] = req;
  }
  int hitCount(const std::string& who) {
    std::lock_guard lock(mu);
    return hits[who];
  }

  std::unique_ptr<Updater> updater(const std::string& version = "2.1.3", std::map<std::string, std::string> env = {}) {
    Host h = defaultHost();
    h.log = [this](std::string_view line) {
      std::lock_guard lock(mu);
      logs.emplace_back(line);
    };
    h.testTLS = https.trust(pki);
    h.selfReplace = false;
    env.emplace("HOME", tmp / "home");
    auto u = Updater::New(version, [env](const char* name) {
      auto it = env.find(name);
      return it == env.end() ? std::string() : it->second;
    }, std::move(h));
    return u;
  }

  std::string logText() {
    std::lock_guard lock(mu);
    std::string all;
    for (const std::string& l : logs) all += l + "\n";
    return all;
  }

  TempDir tmp;
  TestPKI pki{tmp};
  std::mutex mu;
  std::map<std::string, int> hits;
  std::map<std::string, httplib::Request> last;
  std::vector<std::string> logs;
  std::string siteBody = siteJSON("2.1.3"), feedBody = feedJSON("2.1.3"), feedRedirect;
  int siteStatus = 200, feedStatus = 200;
  std::atomic<bool> siteStalls{false};
  bool feedEndless = false;
  // Last, so it stops before what its handlers read goes.
  TestServer https{pki};
};

TEST_F(CheckTest, TheNewerOfSiteAndFeedWinsWithTheFeedOnATie) {
  struct Case {
    const char* name;
    std::string site;
    int siteStatus;
    std::string feed;
    bool available;
    const char* latest;
    const char* source;
  } cases[] = {
      {"site newer", siteJSON("2.2.0"), 200, feedJSON("2.1.9"), true, "2.2.0", "site"},
      {"feed newer", siteJSON("2.1.9"), 200, feedJSON("2.2.0"), true, "2.2.0", "feed"},
      {"tie", siteJSON("2.2.0"), 200, feedJSON("2.2"), true, "2.2", "feed"},
      {"site down", siteJSON("9.0.0"), 500, feedJSON("2.2.0"), true, "2.2.0", "feed"},
      {"feed invalid", siteJSON("2.1.4"), 200, feedJSON("3.0.0", "../Sorvo.dmg"), true, "2.1.4", "site"},
      {"site version invalid", siteJSON("3.0.0-rc1"), 200, feedJSON("2.1.3"), false, "2.1.3", "feed"},
  };
  for (const Case& c : cases) {
    siteBody = c.site;
    siteStatus = c.siteStatus;
    feedBody = c.feed;
    logs.clear();
    auto u = updater();
    u->Check();
    Info info = u->Info();
    EXPECT_TRUE(info.Checked) << c.name;
    EXPECT_EQ(info.Available, c.available) << c.name;
    EXPECT_EQ(info.Latest, c.latest) << c.name;
    EXPECT_FALSE(info.Auto) << c.name;  // this system cannot replace itself
    EXPECT_NE(logText().find(std::string("새 버전 확인(") + c.source + "): 최신 \"" + c.latest + "\", 현재 2.1.3, 새 버전 " +
                             (c.available ? "true" : "false")),
              std::string::npos)
        << c.name << "\n" << logText();
  }
}

TEST_F(CheckTest, NoAnswerLeavesOnlyChecked) {
  siteStatus = 404;
  feedStatus = 503;
  auto u = updater();
  u->Check();
  Info info = u->Info();
  EXPECT_TRUE(info.Checked);
  EXPECT_FALSE(info.Available);
  EXPECT_EQ(info.Latest, "");
  EXPECT_NE(logText().find("사이트에 새 버전을 묻지 못함: 응답 404"), std::string::npos) << logText();
  EXPECT_NE(logText().find("고정 목록 파일을 읽을 수 없습니다: 응답 503"), std::string::npos) << logText();
}

TEST_F(CheckTest, OlderOrEqualVersionsAreNeverOffered) {
  for (const char* v : {"2.1.3", "2.1.3.0", "2.1.2", "v1.9"}) {
    siteBody = siteJSON(v);
    feedBody = feedJSON(v);
    auto u = updater();
    u->Check();
    EXPECT_FALSE(u->Info().Available) << v;
    auto installed = u->Install([](const std::string&) { return errors::Error{}; }, [] {});
    ASSERT_FALSE(installed.has_value()) << v;
    EXPECT_TRUE(errors::Is(installed.error(), errNoUpdate)) << v;
  }
}

TEST_F(CheckTest, TheSiteIsAskedWithTheInstallIDAndTheFeedWithoutCache) {
  auto u = updater("2.1.3", {{"SORVO_CHECK", "probe-7"}});
  u->Check();
  ASSERT_EQ(hitCount("site"), 1);
  ASSERT_EQ(hitCount("feed"), 1);
  const httplib::Request& site = last["site"];
  EXPECT_EQ(site.get_header_value("User-Agent"), "Sorvo/2.1.3 (darwin)");
  EXPECT_EQ(site.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(site.get_header_value("X-Tov-Check"), "probe-7");
  const std::string id = slurp(tmp / "home/.config/Sorvo/install-id");
  ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}\n"))) << id;
  EXPECT_EQ(site.body, R"({"app":"sorvo","os":"darwin","arch":"amd64","id":")" + id.substr(0, 32) +
                           R"(","version":"2.1.3"})");
  const httplib::Request& feed = last["feed"];
  EXPECT_EQ(feed.get_header_value("User-Agent"), "Sorvo/2.1.3 (update)");
  EXPECT_EQ(feed.get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(feed.get_header_value("X-Tov-Check"), "probe-7");
  EXPECT_TRUE(std::regex_match(feed.get_param_value("t"), std::regex("[0-9]{10,}")));

  // The time goes into the query, never into a fragment that is not sent.
  for (const char* tail : {"#top", "?lang=ko#top"}) {
    hits.clear();
    auto fragment = updater();
    fragment->FeedURL = https.url(kFeedPath) + tail;
    fragment->Check();
    ASSERT_EQ(hitCount("feed"), 1) << tail;
    EXPECT_TRUE(std::regex_match(last["feed"].get_param_value("t"), std::regex("[0-9]{10,}"))) << tail;
  }
  EXPECT_EQ(last["feed"].get_param_value("lang"), "ko");

  hits.clear();
  auto quiet = updater();
  quiet->Check();
  EXPECT_FALSE(last["site"].has_header("X-Tov-Check"));
  EXPECT_FALSE(last["feed"].has_header("X-Tov-Check"));
}

TEST_F(CheckTest, InstallIDIsKeptWithItsModesAndReplacedWhenDamaged) {
  auto u = updater();
  u->DataDir = tmp / "data/Sorvo";
  const std::string first = u->installID();
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}")));
  struct stat st {};
  ASSERT_EQ(::stat(u->DataDir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((u->DataDir + "/install-id").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(u->installID(), first);

  tmp.file("data/Sorvo/install-id", "  ABCDEF0123456789abcdef0123456789 \n");
  EXPECT_EQ(u->installID(), "ABCDEF0123456789abcdef0123456789");
  tmp.file("data/Sorvo/install-id", "0123456789abcdef0123456789abcde\n");  // 31 digits
  const std::string fresh = u->installID();
  EXPECT_TRUE(std::regex_match(fresh, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(slurp(u->DataDir + "/install-id"), fresh + "\n");

  // A data folder that cannot be made: the id is still used, and nothing is
  // logged. An id that cannot be written is logged.
  tmp.file("blocked", "a file where the folder would go");
  u->DataDir = tmp / "blocked/Sorvo";
  EXPECT_EQ(u->installID().size(), 32u);
  EXPECT_EQ(logText(), "");
  u->DataDir = tmp.dir("unwritable/Sorvo");
  tmp.dir("unwritable/Sorvo/install-id");
  EXPECT_EQ(u->installID().size(), 32u);
  EXPECT_NE(logText().find("설치 번호를 저장할 수 없습니다: "), std::string::npos) << logText();

  // Without a home the data folder is in the shared temporary folder, where
  // anyone may have left a link named like the id: it is never written through.
  const std::string canary = tmp.file("canary", "someone else's file");
  u->DataDir = tmp.dir("shared/Sorvo");
  ASSERT_EQ(::symlink(canary.c_str(), (u->DataDir + "/install-id").c_str()), 0);
  EXPECT_EQ(u->installID().size(), 32u);
  EXPECT_EQ(slurp(canary), "someone else's file");
}

TEST_F(CheckTest, ReleaseNotesAreCheckedAndFollowTheLanguage) {
  struct Case {
    std::string notes;
    const char* lang;
    const char* want;
  } cases[] = {
      {"https://sorvo.app/site-notes", "ko", "https://sorvo.app/site-notes"},
      {"http://sorvo.app/site-notes", "ko", kProductPage},
      {"https://evil.example/notes", "ko", kProductPage},
      {"https://evil.example/notes", "ja", "https://sorvo.app/ja/?from=sorvo"},
      {"https://sorvo.app/site-notes", "ja", "https://sorvo.app/site-notes"},
  };
  for (const Case& c : cases) {
    siteBody = siteJSON("2.3.0", c.notes);
    i18n::Set(c.lang);
    auto u = updater();
    u->Check();
    EXPECT_EQ(u->Info().URL, c.want) << c.notes << " " << c.lang;
  }
  i18n::Set("ko");
}

// Attacks: every one of these answers comes from a server we do not trust.

TEST_F(CheckTest, RedirectToAHostOffTheListIsNotFollowed) {
  feedRedirect = "https://evil.example/evil/update.json";
  auto u = updater();
  u->Check();
  EXPECT_EQ(hitCount("evil"), 0);
  EXPECT_FALSE(u->Info().Available);
  EXPECT_NE(logText().find("고정 목록 파일을 읽을 수 없습니다: 내려받을 주소가 올바르지 않습니다."), std::string::npos)
      << logText();
}

TEST_F(CheckTest, AtMostFiveRedirectsAreFollowed) {
  feedBody = feedJSON("2.2.0");
  auto u = updater();
  u->FeedURL = https.url("/r/5");
  u->Check();
  EXPECT_EQ(u->Info().Latest, "2.2.0");

  hits.clear();
  auto six = updater();
  six->FeedURL = https.url("/r/6");
  six->Check();
  EXPECT_EQ(hitCount("redirect"), 6);
  EXPECT_EQ(hitCount("feed"), 0);
  EXPECT_EQ(six->Info().Latest, "2.1.3");  // the site's answer
}

TEST_F(CheckTest, UserInformationCannotSmuggleInAnotherHost) {
  // The host of the first is evil.example; the second carries user information.
  for (const char* feed : {"https://dl.sorvo.app@evil.example/evil/update.json",
                           "https://evil.example@dl.sorvo.app/evil/update.json"}) {
    logs.clear();
    auto u = updater();
    u->FeedURL = feed;
    u->Check();
    EXPECT_EQ(hitCount("evil"), 0) << feed;
    EXPECT_NE(logText().find("고정 목록 파일을 읽을 수 없습니다: 내려받을 주소가 올바르지 않습니다."), std::string::npos)
        << feed;
  }
}

TEST_F(CheckTest, AnEndlessBodyIsCutAtTheCap) {
  feedEndless = true;
  auto u = updater();
  u->host.requestLimit = 120s;
  u->Check();
  // Ended by the cap, so the decoder saw a cut-off text, not a time-out.
  const std::string log = logText();
  EXPECT_NE(log.find("고정 목록 파일을 읽을 수 없습니다: [json.exception.parse_error"), std::string::npos) << log;
}

TEST_F(CheckTest, AStalledServerIsEndedByTheTimeLimit) {
  siteStalls = true;
  auto u = updater();
  u->host.requestLimit = 1s;
  u->Check();
  siteStalls = false;
  EXPECT_EQ(u->Info().Latest, "2.1.3");  // the feed's answer
  EXPECT_NE(logText().find("사이트에 새 버전을 묻지 못함: Timeout was reached"), std::string::npos) << logText();
}

TEST_F(CheckTest, AFeedFileClimbingOutOfItsFolderRejectsTheFeed) {
  for (const char* path : {"../../Sorvo.dmg", "/Sorvo.dmg"}) {
    feedBody = feedJSON("3.0.0", path);
    logs.clear();
    auto u = updater();
    u->Check();
    EXPECT_EQ(u->Info().Latest, "2.1.3") << path;
    EXPECT_NE(logText().find("고정 목록 파일을 읽을 수 없습니다: 내려받을 주소가 올바르지 않습니다."), std::string::npos)
        << path;
  }
}

TEST(Log, LinesStartWithTheLocalDateAndTime) {
  EXPECT_TRUE(std::regex_match(logPrefix(std::time(nullptr)), std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )")));
}

TEST(DataDir, ConfigFolderElseTemporaryFolder) {
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const char* name) {
      auto it = vars.find(name);
      return it == vars.end() ? std::string() : it->second;
    };
  };
#if defined(__APPLE__)
  EXPECT_EQ(dataDir(env({{"HOME", "/Users/me"}})), "/Users/me/Library/Application Support/Sorvo");
#else
  EXPECT_EQ(dataDir(env({{"HOME", "/home/me"}})), "/home/me/.config/Sorvo");
  EXPECT_EQ(dataDir(env({{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "/cfg"}})), "/cfg/Sorvo");
#endif
  EXPECT_EQ(dataDir(env({{"TMPDIR", "/var/tmp"}})), "/var/tmp/Sorvo");
  EXPECT_EQ(dataDir(env({})), "/tmp/Sorvo");
}

}  // namespace
}  // namespace sorvo::update
