#include "internal/server/server.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/clean/fake_system.h"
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
  Running() {
    auto env = clean::DefaultEnv(home_.path());
    auto sys = std::make_shared<clean::FakeSystem>();
    sys->Home = home_.path();
    auto created = Server::New(clean::NewWith(sys, {}, *env), "test");
    srv = std::move(*created);
    EXPECT_FALSE(srv->Listen(0));
    serving_ = std::jthread([this] { (void)srv->Serve(); });
    port = std::stoi(srv->URL().substr(std::string("http://127.0.0.1:").size()));
  }
  ~Running() { srv->Shutdown(); }

  int call(const std::string& path) const {
    return rawRequest(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nX-Sorvo-Token: " + srv->token() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        .status;
  }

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

}  // namespace
}  // namespace sorvo::server
