#pragma once
// One HTTP(S) exchange for the updater, over libcurl. The library follows no
// redirect itself: each one is checked here, counted and followed by hand,
// and the whole exchange, redirects and body included, has one time limit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::update::http {

// Lets tests reach a local HTTPS server under the real host names: the
// certificate authority to trust instead of the system's, and curl
// "host:port:addr:port" connect-to entries. Never set outside tests.
struct TestTLS {
  std::string caFile;
  std::vector<std::string> connectTo;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::chrono::milliseconds timeout{15'000};
  int maxRedirects = 5;
  // Each redirect target must pass this.
  std::function<bool(const std::string& url)> allowed;
  // Called with the announced length (-1 when none) before the first body
  // bytes of a 200 answer.
  std::function<void(int64_t length)> onStart;
  // Receives the body of a 200 answer as it arrives; false ends the transfer.
  std::function<bool(std::string_view chunk)> onBody;
};

enum class Failure {
  None,
  Transport,   // no answer: connection, TLS, time limit before a status
  Redirect,    // a redirect was refused or one too many
  Body,        // the connection failed after a 200 status, while the body was read
  Stopped,     // onBody ended the transfer
};

struct Response {
  int status = 0;  // the final status; the body is read only for 200
  Failure failure = Failure::None;
  errors::Error err;  // the transport's reason for Transport and Body
};

Response Do(const Request& req, const TestTLS* tls = nullptr);

}  // namespace sorvo::update::http
