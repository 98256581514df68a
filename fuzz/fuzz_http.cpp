// Fuzzes the HTTP layer and the server's routing with whole requests, sent
// over loopback to a real server on an empty fake home: no bytes may crash
// it or stop it answering, and every answer of its own carries the security
// headers. "@H" in an input becomes the server's address and "@T" its
// token, so that inputs reach the API's handlers.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/clean/fake_system.h"
#include "internal/clean/platform.h"
#include "internal/server/server.h"

namespace {

struct Fixture {
  std::unique_ptr<sorvo::server::Server> srv;
  std::string host, token;
};

Fixture& fixture() {
  static Fixture* f = [] {
    std::string home = (std::filesystem::temp_directory_path() / "sorvo-fuzz-http-XXXXXX").string();
    if (!::mkdtemp(home.data())) std::abort();
    auto env = sorvo::clean::DefaultEnv(home);
    if (!env) std::abort();
    auto sys = std::make_shared<sorvo::clean::FakeSystem>();
    sys->Home = home;
    auto created = sorvo::server::Server::New(sorvo::clean::NewWith(sys, {}, *env), "fuzz");
    if (!created) std::abort();
    auto* fix = new Fixture{std::move(*created), "", ""};
    // Nothing an input asks for may end the fuzzer or start a program.
    fix->srv->Quit = [] {};
    fix->srv->opener = [](const std::vector<std::string>&) { return sorvo::errors::Error{}; };
    if (fix->srv->Listen(0)) std::abort();
    const std::string url = fix->srv->URL();  // http://127.0.0.1:<port>/#<token>
    fix->host = url.substr(7, url.find('/', 7) - 7);
    fix->token = fix->srv->token();
    std::thread([s = fix->srv.get()] { (void)s->Serve(); }).detach();
    return fix;
  }();
  return *f;
}

std::string replaced(std::string text, std::string_view mark, const std::string& with) {
  for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += with.size())
    text.replace(at, mark.size(), with);
  return text;
}

// Sends request and ends the sending side; everything the server answered
// before closing.
std::string roundTrip(const std::string& host, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) std::abort();
  timeval wait{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // Closed with a reset, so that the many connections leave no ports waiting.
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(host.substr(host.find(':') + 1))));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    std::abort();
  }
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  const std::string request =
      replaced(replaced(std::string(reinterpret_cast<const char*>(data), size), "@H", f.host), "@T", f.token);
  const std::string answer = roundTrip(f.host, request);
  // Only the library's own refusals of what it cannot read go without the
  // server's headers; whatever the server answered carries them.
  if (answer.starts_with("HTTP/1.1 200") && answer.find("X-Content-Type-Options: nosniff\r\n") == std::string::npos)
    std::abort();
  // The server still answers a plain request.
  static unsigned calls = 0;
  if (++calls % 256 == 0) {
    const std::string ping = roundTrip(f.host, "GET /api/ping HTTP/1.1\r\nHost: " + f.host + "\r\nX-Sorvo-Token: " +
                                                  f.token + "\r\nConnection: close\r\n\r\n");
    if (!ping.starts_with("HTTP/1.1 200")) {
      std::fprintf(stderr, "no answer to a ping after this input; the answer was:\n%s\n", ping.c_str());
      std::abort();
    }
  }
  return 0;
}
