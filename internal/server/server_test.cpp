#include "internal/server/server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/clean/fake_system.h"
#include "internal/clean/mac/fake_mac.h"
#include "internal/clean/test_support.h"
#include "internal/server/test_http.h"

namespace sorvo::server {
namespace {

using namespace std::chrono_literals;
using testing::rawRequest;

// A server over an engine with no rules on a temporary fake home, serving on
// a background thread.
class Running {
 public:
  // adjust may turn the environment into another system's before the engine is built.
  // sys, when given, is the system instead of an empty FakeSystem.
  explicit Running(const std::function<void(clean::Env&)>& adjust = {}, std::vector<clean::Rule> rules = {},
                   std::shared_ptr<clean::FakeSystem> sys = nullptr) {
    auto env = clean::DefaultEnv(home_.path());
    if (adjust) adjust(*env);
    if (!sys) sys = std::make_shared<clean::FakeSystem>();
    sys->Home = home_.path();
    auto created = Server::New(clean::NewWith(sys, std::move(rules), *env), "test");
    srv = std::move(*created);
    EXPECT_FALSE(srv->Listen(0));
    serving_ = std::jthread([this] { (void)srv->Serve(); });
    port = std::stoi(srv->URL().substr(std::string("http://127.0.0.1:").size()));
  }
  ~Running() { srv->Shutdown(); }

  int call(const std::string& path) const { return post(path).status; }
  testing::Reply post(const std::string& path, const std::string& body = "") const {
    return rawRequest(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nX-Sorvo-Token: " + srv->token() + "\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }
  const std::string& home() const { return home_.path(); }

  std::unique_ptr<Server> srv;
  int port = 0;

 private:
  clean::testing::TempDir home_;
  std::jthread serving_;
};

TEST(Idle, NeverCalledEndsAfterTheLongWait) {
  Running r;
  EXPECT_FALSE(r.srv->Idle(50ms, 300ms));
  std::this_thread::sleep_for(350ms);
  EXPECT_TRUE(r.srv->Idle(50ms, 300ms));
}

TEST(Idle, GoodbyeEndsAfterTheShortWaitUnlessThePageComesBack) {
  Running r;
  ASSERT_EQ(r.call("/api/ping"), 200);
  ASSERT_EQ(r.call("/api/bye"), 200);
  EXPECT_FALSE(r.srv->Idle(150ms, 10s));  // within the short wait
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(r.srv->Idle(150ms, 10s));
  // A call after the goodbye: only silence for the long wait ends it now.
  ASSERT_EQ(r.call("/api/ping"), 200);
  EXPECT_FALSE(r.srv->Idle(150ms, 300ms));
  std::this_thread::sleep_for(350ms);
  EXPECT_TRUE(r.srv->Idle(150ms, 300ms));
}

TEST(Idle, TokenlessCallsDoNotCountAsThePage) {
  Running r;
  std::this_thread::sleep_for(150ms);
  rawRequest(r.port, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(r.port) + "\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(r.srv->Idle(50ms, 100ms));
}

TEST(Serve, ABrokenListenerEndsServingWithAnError) {
  clean::testing::TempDir home;
  auto env = clean::DefaultEnv(home.path());
  auto created = Server::New(clean::NewWith(std::make_shared<clean::FakeSystem>(), {}, *env), "test");
  Server& srv = **created;
  ASSERT_FALSE(srv.Listen(0));
  const int port = std::stoi(srv.URL().substr(std::string("http://127.0.0.1:").size()));
  std::promise<errors::Error> served;
  std::jthread serving([&] { served.set_value(srv.Serve()); });
  ASSERT_EQ(rawRequest(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n").status, 200);
  // Break the listening socket under the server: accepting then fails.
  int broken = -1;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(e.path().filename().string());
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int listening = 0;
    socklen_t optLen = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET &&
        ntohs(a.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) == 0 &&
        listening)
      broken = fd;
  }
  ASSERT_GE(broken, 0);
  ::shutdown(broken, SHUT_RDWR);
  auto result = served.get_future();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(result.get());
}

TEST(Serve, ShutdownEndsServingWithoutAnError) {
  clean::testing::TempDir home;
  auto env = clean::DefaultEnv(home.path());
  auto created = Server::New(clean::NewWith(std::make_shared<clean::FakeSystem>(), {}, *env), "test");
  Server& srv = **created;
  ASSERT_FALSE(srv.Listen(0));
  const int port = std::stoi(srv.URL().substr(std::string("http://127.0.0.1:").size()));
  std::promise<errors::Error> served;
  auto result = served.get_future();
  std::jthread serving([&] { served.set_value(srv.Serve()); });
  ASSERT_EQ(rawRequest(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n").status, 200);
  srv.Shutdown();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(result.get());
}

TEST(Phases, ScanAndCleanRefuseWhatTheyMust) {
  std::promise<void> release, releaseClean;
  std::shared_future<void> released = release.get_future().share();
  std::shared_future<void> cleanReleased = releaseClean.get_future().share();
  clean::Rule slow{.ID = "slow", .Name = "느린 규칙"};
  slow.Scan = [released, cleanReleased](clean::Ctx& ctx) -> errors::ErrorOr<std::vector<clean::Item>> {
    released.wait();
    clean::Target t{.Path = ctx.Env.Home + "/slow"};
    t.check = [cleanReleased] {
      cleanReleased.wait();
      return errors::New("refused");
    };
    return std::vector<clean::Item>{clean::Item{.Name = "slow", .Paths = {t}}};
  };
  Running r({}, {slow});
  std::atomic<int> restarts = 0, quits = 0;
  r.srv->Restart = [&] {
    ++restarts;
    return errors::Error{};
  };
  r.srv->Quit = [&] { ++quits; };
  auto phase = [&] { return nlohmann::json::parse(r.post("/api/state").body)["phase"]; };

  ASSERT_EQ(r.call("/api/scan"), 200);
  EXPECT_EQ(phase(), "scanning");
  testing::Reply again = r.post("/api/scan");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body, "busy\n");
  EXPECT_EQ(r.post("/api/clean", "{\"report\":1,\"ids\":[]}").body, "busy\n");
  EXPECT_FALSE(r.srv->Idle(0ns, 0ns));
  EXPECT_EQ(r.call("/api/restart"), 200);
  EXPECT_EQ(restarts, 1);

  release.set_value();
  for (int i = 0; i < 200 && phase() != "ready"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(phase(), "ready");
  r.srv->Restart = [] { return errors::New("no shell"); };
  testing::Reply failed = r.post("/api/restart");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "restart failed\n");

  // A running clean holds off restart and quit as well.
  nlohmann::json report = nlohmann::json::parse(r.post("/api/state").body)["report"];
  ASSERT_EQ(report["categories"][0]["items"].size(), 1u) << report.dump();
  const nlohmann::json clean{{"report", report["id"]}, {"ids", {report["categories"][0]["items"][0]["id"]}}};
  ASSERT_EQ(r.post("/api/clean", clean.dump()).status, 200);
  EXPECT_EQ(phase(), "cleaning");
  for (const char* path : {"/api/restart", "/api/quit", "/api/scan"}) {
    testing::Reply refused = r.post(path);
    EXPECT_EQ(refused.status, 409) << path;
    EXPECT_EQ(refused.body, "busy\n") << path;
  }
  EXPECT_FALSE(r.srv->Idle(0ns, 0ns));
  releaseClean.set_value();
  for (int i = 0; i < 200 && phase() != "done"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(phase(), "done");
  // A finished clean needs a new scan before the next one.
  EXPECT_EQ(r.post("/api/clean", clean.dump()).body, "busy\n");
  EXPECT_EQ(quits, 0);
}

// A rule whose one item's check waits for release before refusing: a clean
// of it runs until then.
clean::Rule slowToClean(std::shared_future<void> release) {
  clean::Rule rule{.ID = "slow", .Name = "느린 규칙"};
  rule.Scan = [release](clean::Ctx& ctx) -> errors::ErrorOr<std::vector<clean::Item>> {
    clean::Target t{.Path = ctx.Env.Home + "/slow"};
    t.check = [release] {
      release.wait();
      return errors::New("refused");
    };
    return std::vector<clean::Item>{clean::Item{.Name = "slow", .Paths = {t}}};
  };
  return rule;
}

TEST(Quit, WaitsForTheRunningCleanAndThenStartsNothing) {
  std::promise<void> release;
  Running r({}, {slowToClean(release.get_future().share())});
  std::atomic<int> quits = 0;
  r.srv->Quit = [&] { ++quits; };
  auto state = [&] { return nlohmann::json::parse(r.post("/api/state").body); };
  ASSERT_EQ(r.call("/api/scan"), 200);
  for (int i = 0; i < 200 && state()["phase"] != "ready"; ++i) std::this_thread::sleep_for(10ms);
  const nlohmann::json report = state()["report"];
  const nlohmann::json clean{{"report", report["id"]}, {"ids", {report["categories"][0]["items"][0]["id"]}}};

  // A clean that starts in the moment between the answer and the quit is
  // not cut off: the program ends once it has finished.
  ASSERT_EQ(r.call("/api/quit"), 200);
  ASSERT_EQ(r.post("/api/clean", clean.dump()).status, 200);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(quits, 0);
  release.set_value();
  for (int i = 0; i < 200 && quits == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(state()["phase"], "done");
  // Once it is quitting, the program starts no other work.
  for (const char* path : {"/api/scan", "/api/apps/remove"}) {
    testing::Reply refused = r.post(path, "{\"report\":0,\"ids\":[]}");
    EXPECT_EQ(refused.status, 409) << path;
    EXPECT_EQ(refused.body, "busy\n") << path;
  }
}

TEST(Quit, DuringAScanEndsAtOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  clean::Rule slow{.ID = "slow", .Name = "느린 규칙"};
  slow.Scan = [released](clean::Ctx&) -> errors::ErrorOr<std::vector<clean::Item>> {
    released.wait();
    return std::vector<clean::Item>{};
  };
  Running r({}, {slow});
  std::atomic<int> quits = 0;
  r.srv->Quit = [&] { ++quits; };
  ASSERT_EQ(r.call("/api/scan"), 200);
  EXPECT_EQ(r.call("/api/quit"), 200);
  for (int i = 0; i < 100 && quits == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(quits, 1);
  release.set_value();
}

// A system whose every move to the Trash throws, as a failed allocation
// would.
class ThrowingTrash : public clean::FakeSystem {
 public:
  using clean::FakeSystem::Trash;
  errors::Error Trash(const clean::HeldPath&) override { throw std::runtime_error("no memory"); }
};

// A removal that throws answers 500 and leaves nothing running: the next
// removal and a quit still go through.
TEST(Removal, ThatThrowsLeavesTheServerFree) {
  Running r({}, {}, std::make_shared<ThrowingTrash>());
  const std::string installer = r.home() + "/Downloads/old.dmg";
  std::filesystem::create_directories(r.home() + "/Downloads");
  std::ofstream(installer) << "installer";
  std::filesystem::last_write_time(installer, std::filesystem::file_time_type::clock::now() - 24h * 60);
  const nlohmann::json report = nlohmann::json::parse(r.post("/api/large").body);
  const nlohmann::json remove{{"report", report["id"]}, {"ids", {report["groups"][0]["files"][0]["id"]}}};
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(r.post("/api/large/remove", remove.dump()).status, 500);
  std::atomic<int> quits = 0;
  r.srv->Quit = [&] { ++quits; };
  ASSERT_EQ(r.call("/api/quit"), 200);
  for (int i = 0; i < 200 && quits == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(quits, 1);
}

// A security removal that throws on its background task ends as a result
// that tells every chosen program as failed; the program stays up and the
// page sees the removal end.
TEST(Removal, ASecurityRemovalThatThrowsEndsAsFailed) {
  Running r({}, {}, std::make_shared<ThrowingTrash>());
  std::filesystem::create_directories(r.home() + "/Library/Preferences");
  std::ofstream(r.home() + "/Library/Preferences/com.raon.touchen.plist") << "x";
  const nlohmann::json report = nlohmann::json::parse(r.post("/api/security").body);
  ASSERT_EQ(report["programs"].size(), 1u) << report.dump();
  const nlohmann::json remove{{"report", report["id"]}, {"ids", {report["programs"][0]["id"]}}};
  ASSERT_EQ(r.post("/api/security/remove", remove.dump()).status, 200);
  nlohmann::json sec;
  for (int i = 0; i < 200; ++i) {
    sec = nlohmann::json::parse(r.post("/api/state").body)["sec"];
    if (!sec["running"]) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(sec["running"]);
  ASSERT_EQ(sec["result"]["failed"].size(), 1u) << sec.dump();
  EXPECT_EQ(sec["result"]["failed"][0]["name"], report["programs"][0]["name"]);
  EXPECT_EQ(sec["result"]["failed"][0]["reason"], "삭제 실패");
  EXPECT_TRUE(std::filesystem::exists(r.home() + "/Library/Preferences/com.raon.touchen.plist"));
}

// A certificate read that throws, on the task that reads it beside the
// programs, fails that one scan; the server goes on answering.
TEST(SecurityScan, ACertificateReadThatThrowsFailsOnlyThatScan) {
  struct ThrowingCerts : clean::FakeMac {
    std::vector<clean::Cert> Certs() override { throw std::runtime_error("keychain gone"); }
  };
  Running r({}, {}, std::make_shared<ThrowingCerts>());
  EXPECT_EQ(r.call("/api/security"), 500);
  EXPECT_EQ(r.call("/api/ping"), 200);
}

TEST(Open, OpensTheFixedPlaceOfEachSystem) {
  const std::string pane = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
  struct Case {
    clean::OS os;
    std::string what, path;
    int status;
    std::vector<std::string> opened;  // relative to the home when they start with "~"
  } cases[] = {
      {clean::OS::Darwin, "site", "", 200, {"https://sorvo.app/?from=sorvo"}},
      {clean::OS::Darwin, "fda", "", 200, {pane}},
      {clean::OS::Darwin, "trash", "", 200, {"~/.Trash"}},
      {clean::OS::Darwin, "keychain", "", 200, {"-b", "com.apple.keychainaccess"}},
      {clean::OS::Darwin, "backup", "", 400, {}},
      {clean::OS::Darwin, "", "", 400, {}},
      {clean::OS::Linux, "site", "", 200, {"https://sorvo.app/?from=sorvo"}},
      {clean::OS::Linux, "trash", "", 200, {"~/.local/share/Trash/files"}},
      {clean::OS::Linux, "fda", "", 400, {}},
      {clean::OS::Linux, "keychain", "", 400, {}},
      {clean::OS::Windows, "fda", "", 400, {}},
      {clean::OS::Windows, "trash", "", 200, {"shell:RecycleBinFolder"}},
      {clean::OS::Windows, "keychain", "", 200, {"certmgr.msc"}},
      {clean::OS::Windows, "backup", "", 200, {"~/AppData/Local/Sorvo/Backup"}},
      {clean::OS::Windows, "backup", "~/AppData/Local/Sorvo/Backup/20260101-120000", 200,
       {"~/AppData/Local/Sorvo/Backup/20260101-120000"}},
      {clean::OS::Windows, "backup", "~/AppData/Local/Sorvo/Backup/missing", 410, {}},
      {clean::OS::Windows, "backup", "~/AppData/Local/Sorvo/Backup/../../Sorvo", 200, {"~/AppData/Local/Sorvo/Backup"}},
      // A link inside the folder that leads out of it is judged by where it leads.
      {clean::OS::Windows, "backup", "~/AppData/Local/Sorvo/Backup/out", 200, {"~/AppData/Local/Sorvo/Backup"}},
      {clean::OS::Windows, "backup", "/etc", 200, {"~/AppData/Local/Sorvo/Backup"}},
  };
  for (const Case& c : cases) {
    Running r([&](clean::Env& env) {
      env.OS = c.os;
      env.Win.LocalAppData = env.Home + "/AppData/Local";
      env.Lin.Trash = env.Home + "/.local/share/Trash";
    });
    const std::string backup = r.home() + "/AppData/Local/Sorvo/Backup";
    std::filesystem::create_directories(backup + "/20260101-120000");
    std::filesystem::create_symlink("/etc", backup + "/out");
    std::vector<std::string> opened;
    r.srv->opener = [&](const std::vector<std::string>& args) {
      opened = args;
      return errors::Error{};
    };
    auto expand = [&](std::string p) { return p.starts_with("~") ? r.home() + p.substr(1) : p; };
    nlohmann::json body{{"what", c.what}};
    if (!c.path.empty()) body["path"] = expand(c.path);
    EXPECT_EQ(r.post("/api/open", body.dump()).status, c.status) << clean::osName(c.os) << " " << c.what << " " << c.path;
    std::vector<std::string> want;
    for (const std::string& a : c.opened) want.push_back(expand(a));
    EXPECT_EQ(opened, want) << clean::osName(c.os) << " " << c.what << " " << c.path;
  }
  Running failing;
  failing.srv->opener = [](const std::vector<std::string>&) { return errors::New("no opener"); };
  testing::Reply r = failing.post("/api/open", "{\"what\":\"site\"}");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "open failed\n");
}

TEST(AppIcon, AnUninstallerRowShowsItsBundlesIconFromTheLastReport) {
  auto mac = std::make_shared<clean::FakeMac>();
  Running r({}, {}, mac);
  const std::string bundle = r.home() + "/Applications/Tool.app";
  std::filesystem::create_directories(bundle + "/Contents");
  std::ofstream(bundle + "/Contents/Info.plist")
      << "<plist><dict><key>CFBundleIdentifier</key><string>com.maker.tool</string></dict></plist>";
  mac->Icons[bundle] = "\x89PNG picture";
  auto icon = [&](const std::string& id) {
    return rawRequest(r.port, "GET /appicon?id=" + id + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(r.port) +
                                  "\r\nConnection: close\r\n\r\n");
  };
  EXPECT_EQ(icon("u%2F0").status, 404) << "no report yet";
  ASSERT_EQ(r.call("/api/uninstall"), 200);
  const testing::Reply got = icon("u%2F0");  // as the page encodes it, and without the token
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "\x89PNG picture");
  EXPECT_EQ(got.header("content-type"), "image/png");
  EXPECT_EQ(got.header("cache-control"), "private, max-age=600");
  EXPECT_EQ(icon("u/1").status, 404);
  EXPECT_EQ(icon("sec/0").status, 404);
}

}  // namespace
}  // namespace sorvo::server
