// Downloading the new version: streamed to disk in fixed chunks, each fed to
// a SHA-256 digest, then checked against the expected size and digest.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <openssl/evp.h>

#include "internal/update/updater.h"

namespace sorvo::update {

namespace {

constexpr size_t kChunk = 262'144;

std::string hex(const unsigned char* p, size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The last path component, as a path's base name is taken: trailing slashes
// dropped, "." for nothing, "/" for only slashes.
std::string baseName(std::string name) {
  if (name.empty()) return ".";
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  if (name == "/") return name;
  return name.substr(name.rfind('/') + 1);
}

// A base name that can only be a plain file inside the work folder.
bool safeName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name != "/" &&
         name.find_first_of("\\/:") == std::string::npos && name.find('\0') == std::string::npos;
}

// The file being written, its digest and the bytes not yet written.
struct Sink {
  int fd = -1;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sha{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  std::string pending;
  int64_t received = 0;
  errors::Error writeErr;

  ~Sink() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Writes and digests the pending bytes; false on a write error.
  bool flush() {
    for (size_t at = 0; at < pending.size();) {
      ssize_t n = ::write(fd, pending.data() + at, pending.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        writeErr = errors::FromErrno("write");
        return false;
      }
      at += static_cast<size_t>(n);
    }
    EVP_DigestUpdate(sha.get(), pending.data(), pending.size());
    received += static_cast<int64_t>(pending.size());
    pending.clear();
    return true;
  }
  std::string digest() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(sha.get(), md, &len);
    return hex(md, len);
  }
};

}  // namespace

errors::ErrorOr<std::string> Updater::download(const std::string& folder, const update::File& file) {
  const std::string name = baseName(file.Name);
  if (!downloadAllowed(file.URL) || !safeName(name)) return errors::Fail(errBadAddress);
  const std::string path = folder + "/" + name;

  Sink sink;
  if (!sink.sha || EVP_DigestInit_ex(sink.sha.get(), EVP_sha256(), nullptr) != 1)
    return errors::Fail(errors::New("SHA-256 unavailable"));
  sink.pending.reserve(kChunk);
  bool tooLong = false;

  http::Request req;
  req.url = file.URL;
  req.headers = headers("Sorvo/" + Version + " (update)");
  req.timeout = host.downloadLimit;
  req.allowed = [this](const std::string& target) { return downloadAllowed(target); };
  errors::Error openErr;
  req.onStart = [&](int64_t length) {
    const int64_t total = file.Bytes > 0 ? file.Bytes : std::max<int64_t>(length, 0);
    setProgress([&](update::Progress& p) {
      p.Received = 0;
      p.Total = total;
    });
    sink.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (sink.fd < 0) openErr = errors::FromErrno(path);
  };
  req.onBody = [&](std::string_view chunk) {
    if (sink.fd < 0) return false;
    while (!chunk.empty()) {
      const size_t take = std::min(chunk.size(), kChunk - sink.pending.size());
      sink.pending.append(chunk.substr(0, take));
      chunk.remove_prefix(take);
      if (sink.pending.size() < kChunk) break;
      if (!sink.flush()) return false;
      setProgress([&](update::Progress& p) { p.Received = sink.received; });
      // More than the expected size can only end as a damaged file.
      if (file.Bytes > 0 && sink.received > file.Bytes) {
        tooLong = true;
        return false;
      }
    }
    return true;
  };

  http::Response res = http::Do(req, host.testTLS ? &*host.testTLS : nullptr);
  if (res.failure == http::Failure::Redirect) return errors::Fail(errBadAddress);
  if (res.failure == http::Failure::Transport)
    return errors::Fail(errors::New(i18n::T("새 버전을 내려받을 수 없습니다. 인터넷 연결을 확인하세요. ({0})", res.err)));
  if (res.status != 200)
    return errors::Fail(errors::New(i18n::T("새 버전을 내려받을 수 없습니다. (응답 {0})", res.status)));
  if (res.failure == http::Failure::None && sink.fd < 0 && openErr.ok()) req.onStart(-1);  // an empty body
  if (openErr) return errors::Fail(openErr);
  if (sink.writeErr) return errors::Fail(sink.writeErr);
  if (res.failure == http::Failure::Body) return errors::Fail(errConnectionLost);
  if (!tooLong) {
    if (!sink.flush()) return errors::Fail(sink.writeErr);
    setProgress([&](update::Progress& p) { p.Received = sink.received; });
  }
  sink.close();
  const std::string digest = sink.digest();
  if (tooLong || (file.Bytes > 0 && sink.received != file.Bytes) ||
      (!file.SHA256.empty() && lower(file.SHA256) != digest))
    return errors::Fail(errDamaged);
  log("새 버전 내려받음: " + name + " (" + std::to_string(sink.received) + "바이트, SHA-256 " + digest + ")");
  return path;
}

}  // namespace sorvo::update
