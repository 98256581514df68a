#include "internal/update/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace sorvo::update::http {

namespace {

using Clock = std::chrono::steady_clock;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Slist {
  curl_slist* list = nullptr;
  ~Slist() { curl_slist_free_all(list); }
  void add(const std::string& s) {
    if (curl_slist* l = curl_slist_append(list, s.c_str())) list = l;
  }
};

// What one transfer saw.
struct Transfer {
  const Request* req = nullptr;
  CURL* curl = nullptr;
  bool started = false;  // body bytes of a 200 answer arrived
  bool stopped = false;  // onBody said stop
  bool discarded = false;
};

size_t onWrite(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // Only a 200 answer's body is wanted; any other is cut off at once.
  if (status != 200) {
    t->discarded = true;
    return 0;
  }
  if (!t->started) {
    t->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (t->req->onStart) t->req->onStart(length);
  }
  if (t->req->onBody && !t->req->onBody(std::string_view(data, size * n))) {
    t->stopped = true;
    return 0;
  }
  return size * n;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

Response Do(const Request& req, const TestTLS* tls) {
  globalInit();
  Response res;
  const auto deadline = Clock::now() + req.timeout;
  std::string url = req.url, method = req.method, body = req.body;
  for (int redirects = 0;; ++redirects) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      res.failure = Failure::Transport;
      res.err = errors::New("time limit exceeded");
      return res;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
      res.failure = Failure::Transport;
      res.err = errors::New("curl_easy_init failed");
      return res;
    }
    CURL* c = curl.get();
    Transfer t{&req, c};
    char errbuf[CURL_ERROR_SIZE] = "";
    Slist headers, connectTo;
    for (const std::string& h : req.headers) headers.add(h);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (method == "POST") {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (tls) {
      curl_easy_setopt(c, CURLOPT_CAINFO, tls->caFile.c_str());
      for (const std::string& entry : tls->connectTo) connectTo.add(entry);
      curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.list);
    }

    CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    res.status = static_cast<int>(status);
    if (t.stopped) {
      res.failure = Failure::Stopped;
      return res;
    }
    if (rc != CURLE_OK && !t.discarded) {
      // Once a 200 status has come, what fails is the reading of its body,
      // even before its first byte.
      res.failure = status == 200 ? Failure::Body : Failure::Transport;
      std::string why = curl_easy_strerror(rc);
      if (*errbuf) why += std::string(": ") + errbuf;
      res.err = errors::New(why);
      return res;
    }
    char* location = nullptr;
    if (!isRedirect(status) || curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
      return res;
    if (redirects >= req.maxRedirects || !req.allowed || !req.allowed(location)) {
      res.failure = Failure::Redirect;
      return res;
    }
    url = location;
    // As browsers do: 301, 302 and 303 go on as a GET without the body.
    if (status != 307 && status != 308) {
      method = "GET";
      body.clear();
    }
  }
}

}  // namespace sorvo::update::http
