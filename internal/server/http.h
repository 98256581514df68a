#pragma once
// The HTTP/1.1 layer under the API server: a loopback listener whose socket
// options we set ourselves, and libmicrohttpd reading requests, one thread
// per connection, so that a slow or silent client holds only its own thread
// and every other connection is read and answered as it comes.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/errors.h"

struct MHD_Daemon;

namespace sorvo::server::http {

struct Header {
  std::string name, value;
};

struct Request {
  std::string method;  // exactly as sent, case included
  std::string path;    // percent-decoded, without the query or, in an absolute-form target, the scheme and host
  std::vector<Header> headers;
  // The body, cut one byte past the daemon's body limit: anything longer is
  // over every limit, and its rest is read and dropped.
  std::string body;
  std::vector<Header> args;  // the query's arguments, percent-decoded, in the order sent
  // Framing or field lines that HTTP/1.1 has a server refuse with 400. Such a
  // request is answered as soon as its head is read, its body left unread,
  // and the connection closed after the answer.
  bool malformed = false;

  // The first value of the query argument called name (case counts), or "".
  std::string arg(std::string_view name) const;
  // The first value of the header called name (in any case), or "".
  std::string header(std::string_view name) const;
  // Every value of the headers called name, in the order sent.
  std::vector<std::string> values(std::string_view name) const;
};

// Text that several answers send, kept alive by each until it is sent.
using SharedText = std::shared_ptr<const std::string>;

struct Response {
  int status = 200;
  std::vector<Header> headers;
  // The body, sent piece after piece; left out of the answer to HEAD, as
  // the protocol wants.
  std::vector<SharedText> body;

  // Sets the header called name, replacing any earlier value.
  void set(std::string_view name, std::string value);
  // Replaces the body by text.
  void write(std::string text);
  // Adds text to the body as it is: a large text stored once goes out to
  // every request without a copy.
  void append(SharedText text);
};

using Handler = std::function<void(const Request&, Response&)>;

class Daemon {
 public:
  // handler answers every request; bodies are kept up to maxBody bytes.
  Daemon(Handler handler, size_t maxBody);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Listens on 127.0.0.1 and the port (0 = any free port); fails when the
  // port is taken, by another instance of this program too.
  errors::Error Listen(int port);
  // The port listened on, 0 before Listen.
  int port() const { return port_; }
  // Accepts connections until Shutdown (no error) or until the listener
  // breaks (the error).
  errors::Error Serve();
  // Ends Serve; connections already accepted are answered until the daemon
  // is destroyed, which must wait until Serve has returned.
  void Shutdown();

 private:
  Handler handler_;
  const size_t maxBody_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};  // written by Shutdown to wake Serve
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  MHD_Daemon* mhd_ = nullptr;

  friend struct Access;
};

}  // namespace sorvo::server::http
