#pragma once
// A bare HTTP/1.1 client for the server's tests: each request goes out byte
// for byte as written, so a test controls every header (Host included).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace sorvo::server::testing {

struct Reply {
  int status = 0;  // 0 when no answer came
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// A connection to the server on 127.0.0.1, or -1. Reads give up after
// waitSeconds without data, so a server that never answers fails a test
// instead of hanging it.
inline int connectTo(int port, int waitSeconds = 15) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval wait{waitSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool sendAll(int fd, const std::string& data) {
  for (size_t sent = 0; sent < data.size();) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Sends request over a fresh connection; everything received until the
// server closes it (or stops sending).
inline std::string rawExchange(int port, const std::string& request) {
  int fd = connectTo(port);
  if (fd < 0) return "";
  std::string raw;
  if (sendAll(fd, request)) {
    char buf[65536];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return raw;
}

// The status line and headers of one answer; the end of its header block,
// or npos when there is none.
inline size_t parseHead(const std::string& raw, size_t from, Reply& r) {
  auto end = raw.find("\r\n\r\n", from);
  if (end == std::string::npos) return end;
  std::sscanf(raw.c_str() + from, "HTTP/1.1 %d", &r.status);
  std::string head = raw.substr(from, end - from);
  for (size_t at = head.find("\r\n"); at != std::string::npos;) {
    size_t next = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers.emplace(name, line.substr(line.find_first_not_of(' ', colon + 1)));
    at = next;
  }
  return end + 4;
}

// One request over a fresh connection; the answer once the server closes it
// (its body is everything after the header block).
inline Reply rawRequest(int port, const std::string& request) {
  std::string raw = rawExchange(port, request);
  Reply r;
  size_t body = parseHead(raw, 0, r);
  if (body == std::string::npos) return Reply{};
  r.body = raw.substr(body);
  return r;
}

// Several requests written at once over one connection; the answers in the
// order they came, each body cut at its Content-Length.
inline std::vector<Reply> rawReplies(int port, const std::string& requests) {
  std::string raw = rawExchange(port, requests);
  std::vector<Reply> replies;
  for (size_t at = 0; at < raw.size();) {
    Reply r;
    size_t body = parseHead(raw, at, r);
    if (body == std::string::npos) break;
    size_t length = std::stoul("0" + r.header("content-length"));
    r.body = raw.substr(body, length);
    at = body + length;
    replies.push_back(std::move(r));
  }
  return replies;
}

}  // namespace sorvo::server::testing
