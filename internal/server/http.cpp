#include "internal/server/http.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "internal/proc/proc.h"

namespace sorvo::server::http {

namespace {

// Connections waiting to be accepted. The kernel's default of a few makes a
// burst of page requests retry their connect a second later.
constexpr int kBacklog = 1024;

// Connections served at once. Each holds a thread and a descriptor; the
// bound keeps a flood from using up the descriptors the engine needs, far
// above what pages and held-open idle connections use.
constexpr unsigned kMaxConnections = 512;

// A connection that sends nothing for this long is closed. Polling pages
// call every fraction of a second; a silent one only holds a thread.
constexpr unsigned kIdleSeconds = 10;

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Sockets and accepted connections that programs we start do not inherit.
#if defined(__linux__)
int closeOnExecSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
int acceptCloseOnExec(int fd, sockaddr* addr, socklen_t* len) { return ::accept4(fd, addr, len, SOCK_CLOEXEC); }
#else
int withCloseOnExec(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}
int closeOnExecSocket() { return withCloseOnExec(::socket(AF_INET, SOCK_STREAM, 0)); }
int acceptCloseOnExec(int fd, sockaddr* addr, socklen_t* len) { return withCloseOnExec(::accept(fd, addr, len)); }
#endif

// Failures of accept that concern one connection, not the listener.
bool oneConnection(int err) {
  return err == EINTR || err == EAGAIN || err == EWOULDBLOCK || err == ECONNABORTED || err == EPROTO;
}

// Failures of accept that pass once connections end.
bool shortage(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

// A request-target in absolute form ("http://host:port/path?query") names
// the host itself, in place of the Host field, as HTTP/1.1 has it: the path
// becomes the target's own and the Host field the target's authority.
void takeAbsoluteForm(Request& req) {
  constexpr std::string_view scheme = "http://";
  if (req.path.size() < scheme.size() || !sameName(std::string_view(req.path).substr(0, scheme.size()), scheme)) return;
  const std::string_view rest = std::string_view(req.path).substr(scheme.size());
  const size_t slash = rest.find('/');
  const std::string authority(rest.substr(0, slash));
  req.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  bool named = false;
  for (Header& h : req.headers)
    if (sameName(h.name, "Host")) {
      h.value = authority;
      named = true;
    }
  if (!named) req.headers.push_back(Header{"Host", authority});  // HTTP/1.0 needs none
}

// One request being read: built from the headers at the first call, its body
// collected by the calls after.
struct Pending {
  Request req;
};

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* name, const char* value) {
  // A field's value excludes the whitespace around it; the library drops
  // only what comes before.
  std::string_view v = value ? value : "";
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  static_cast<Request*>(cls)->headers.push_back(Header{name, std::string(v)});
  return MHD_YES;
}

// Whether HTTP/1.1 has the server refuse the request with 400: a missing
// Host (HTTP/1.1 requires one) or more than one; whitespace between a field
// name and its colon, which would hide a second Host; Content-Length values
// that disagree about the body; and any Transfer-Encoding other than one
// plain "chunked", beside a Content-Length, or in HTTP/1.0, where the body's
// end cannot be told for sure.
bool malformed(const Request& req, std::string_view version) {
  const size_t hosts = req.values("Host").size();
  if (hosts > 1 || (hosts == 0 && version != MHD_HTTP_VERSION_1_0)) return true;
  for (const Header& h : req.headers)
    if (h.name.find_first_of(" \t") != std::string::npos) return true;
  const std::vector<std::string> lengths = req.values("Content-Length");
  if (std::adjacent_find(lengths.begin(), lengths.end(), std::not_equal_to<>()) != lengths.end()) return true;
  const std::vector<std::string> codings = req.values("Transfer-Encoding");
  if (codings.empty()) return false;
  return version == MHD_HTTP_VERSION_1_0 || !lengths.empty() || codings.size() > 1 || !sameName(codings[0], "chunked");
}

MHD_Result collectArg(void* cls, MHD_ValueKind, const char* name, const char* value) {
  static_cast<Request*>(cls)->args.push_back(Header{name, value ? value : ""});
  return MHD_YES;
}

void requestEnded(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<Pending*>(*state);
  *state = nullptr;
}

// The library sends the body's pieces from where they are; the pieces stay
// alive until it lets go of the answer.
void releaseBody(void* body) { delete static_cast<std::vector<SharedText>*>(body); }

MHD_Response* answerOf(Response& res) {
  auto* body = new std::vector<SharedText>(std::move(res.body));
  std::vector<MHD_IoVec> pieces;
  pieces.reserve(body->size());
  for (const SharedText& piece : *body)
    if (!piece->empty()) pieces.push_back(MHD_IoVec{piece->data(), piece->size()});
  MHD_Response* out =
      MHD_create_response_from_iovec(pieces.data(), static_cast<unsigned>(pieces.size()), releaseBody, body);
  if (!out) releaseBody(body);
  return out;
}

}  // namespace

std::string Request::arg(std::string_view name) const {
  for (const Header& a : args)
    if (a.name == name) return a.value;
  return "";
}

std::string Request::header(std::string_view name) const {
  for (const Header& h : headers)
    if (sameName(h.name, name)) return h.value;
  return "";
}

std::vector<std::string> Request::values(std::string_view name) const {
  std::vector<std::string> found;
  for (const Header& h : headers)
    if (sameName(h.name, name)) found.push_back(h.value);
  return found;
}

void Response::set(std::string_view name, std::string value) {
  for (Header& h : headers)
    if (sameName(h.name, name)) {
      h.value = std::move(value);
      return;
    }
  headers.push_back(Header{std::string(name), std::move(value)});
}

void Response::write(std::string text) {
  body.clear();
  append(std::make_shared<const std::string>(std::move(text)));
}

void Response::append(SharedText text) { body.push_back(std::move(text)); }

// The library's access callback: called once the headers are read, once per
// piece of the body, and once more when the body is complete.
struct Access {
  static MHD_Result call(void* cls, MHD_Connection* conn, const char* url, const char* method, const char* version,
                         const char* upload, size_t* uploadSize, void** state) {
    Daemon& d = *static_cast<Daemon*>(cls);
    auto* pending = static_cast<Pending*>(*state);
    if (!pending) {
      pending = new Pending{Request{method, url, {}, {}, {}}};
      *state = pending;
      MHD_get_connection_values(conn, MHD_HEADER_KIND, collectHeader, &pending->req);
      MHD_get_connection_values(conn, MHD_GET_ARGUMENT_KIND, collectArg, &pending->req);
      pending->req.malformed = malformed(pending->req, version ? version : "");
      if (!pending->req.malformed) {
        takeAbsoluteForm(pending->req);
        return MHD_YES;
      }
    } else if (*uploadSize) {
      std::string& body = pending->req.body;
      if (body.size() <= d.maxBody_) body.append(upload, std::min(*uploadSize, d.maxBody_ + 1 - body.size()));
      *uploadSize = 0;
      return MHD_YES;
    }
    Response res;
    try {
      d.handler_(pending->req, res);
    } catch (...) {
      // Nothing may unwind into the library; the peer still gets an answer,
      // with the headers the handler had set.
      res.status = 500;
      res.write("error\n");
      res.set("Content-Type", "text/plain; charset=utf-8");
    }
    // Nothing after a malformed request can be told apart from its body.
    if (pending->req.malformed) res.set("Connection", "close");
    MHD_Response* out = answerOf(res);
    if (!out) return MHD_NO;
    for (const Header& h : res.headers) MHD_add_response_header(out, h.name.c_str(), h.value.c_str());
    MHD_Result queued = MHD_queue_response(conn, static_cast<unsigned>(res.status), out);
    MHD_destroy_response(out);
    return queued;
  }
};

Daemon::Daemon(Handler handler, size_t maxBody) : handler_(std::move(handler)), maxBody_(maxBody) {}

Daemon::~Daemon() {
  Shutdown();
  // Waits for every connection's thread, so no handler outlives its owner.
  if (mhd_) MHD_stop_daemon(mhd_);
  for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]})
    if (fd >= 0) ::close(fd);
}

errors::Error Daemon::Listen(int port) {
  const std::string where = "listen tcp 127.0.0.1:" + std::to_string(port);
  listenFd_ = closeOnExecSocket();
  if (listenFd_ < 0) return errors::FromErrno(where);
  // SO_REUSEADDR only lets a new instance take a port whose old connections
  // are still winding down; SO_REUSEPORT, which would let a second instance
  // listen beside a running one, is never set.
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, kBacklog) != 0)
    return errors::FromErrno(where);
  // Serve never blocks in accept: a connection gone between poll and accept
  // must not stop it from seeing Shutdown.
  ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
  socklen_t len = sizeof addr;
  if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return errors::FromErrno(where);
  if (proc::CloseOnExecPipe(wakeFds_) != 0) return errors::FromErrno(where);

  // A thread per connection: a handler may run a tool scan for seconds
  // without holding up anyone else. Connections come from Serve's accept.
  const unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL |
                         MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC;
  mhd_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Access::call, this, MHD_OPTION_CONNECTION_LIMIT,
                          kMaxConnections, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_NOTIFY_COMPLETED,
                          &requestEnded, nullptr, MHD_OPTION_END);
  if (!mhd_) return errors::New(where + ": the HTTP server did not start");
  port_ = ntohs(addr.sin_port);
  return {};
}

errors::Error Daemon::Serve() {
  if (!mhd_) return errors::New("serve: not listening");
  const std::string where = "serve: accept on 127.0.0.1:" + std::to_string(port_);
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (stopping_) return {};
    if (ready < 0) {
      if (errno == EINTR) continue;
      return errors::FromErrno(where);
    }
    if (fds[0].revents & POLLNVAL) return errors::Sys(EBADF, where);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = acceptCloseOnExec(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len);
    if (fd >= 0) {
      // The library closes the connection itself when it cannot take it.
      MHD_add_connection(mhd_, fd, reinterpret_cast<sockaddr*>(&peer), len);
      continue;
    }
    const int err = errno;
    if (oneConnection(err)) continue;
    if (!shortage(err)) return errors::Sys(err, where);
    // The listener stays readable while descriptors or memory are short:
    // wait for connections to end instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void Daemon::Shutdown() {
  if (stopping_.exchange(true) || wakeFds_[1] < 0) return;
  char byte = 0;
  while (::write(wakeFds_[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace sorvo::server::http
