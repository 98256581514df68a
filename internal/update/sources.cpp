// The two sources of the update check: the update site's check endpoint and
// the download feed, both untrusted.

#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>

#include "internal/plist/unicode.h"
#include "internal/update/address.h"
#include "internal/update/feed.h"
#include "internal/update/updater.h"
#include "internal/update/version.h"

namespace sorvo::update {

namespace {

// Answers are small; more than this is never read.
constexpr size_t kMaxJSON = 65'536;

struct Fetched {
  http::Response res;
  std::string body;  // at most kMaxJSON bytes
};

Fetched fetchCapped(http::Request req, const Host& host) {
  Fetched f;
  req.onBody = [&f](std::string_view chunk) {
    const size_t room = kMaxJSON - f.body.size();
    f.body.append(chunk.substr(0, room));
    return chunk.size() < room;
  };
  f.res = http::Do(req, host.testTLS ? &*host.testTLS : nullptr);
  // Reaching the cap only ends the reading: the capped body is decoded.
  if (f.res.failure == http::Failure::Stopped) f.res.failure = http::Failure::None;
  return f;
}

// The transport's failure as an error value.
errors::Error failureOf(const http::Response& res) {
  if (res.failure == http::Failure::Redirect) return errBadAddress;
  return res.err;
}

}  // namespace

std::optional<Answer> Updater::askSite() {
  const std::string fail = "사이트에 새 버전을 묻지 못함: ";
  nlohmann::ordered_json body = {
      {"app", "sorvo"}, {"os", "darwin"}, {"arch", "amd64"}, {"id", installID()}, {"version", Version}};
  http::Request req;
  req.method = "POST";
  req.url = CheckURL;
  req.body = body.dump();
  req.headers = headers("Sorvo/" + Version + " (darwin)");
  req.headers.push_back("Content-Type: application/json");
  req.timeout = host.requestLimit;
  req.allowed = [this](const std::string& url) { return downloadAllowed(url); };
  Fetched f = fetchCapped(std::move(req), host);
  if (f.res.failure != http::Failure::None && f.res.failure != http::Failure::Body) {
    log(fail + failureOf(f.res).message());
    return std::nullopt;
  }
  if (f.res.status != 200) {
    log(fail + "응답 " + std::to_string(f.res.status));
    return std::nullopt;
  }
  if (f.res.failure == http::Failure::Body) {
    log(fail + f.res.err.message());
    return std::nullopt;
  }
  auto answer = decodeSiteAnswer(f.body);
  if (!answer) {
    log(fail + answer.error().message());
    return std::nullopt;
  }
  if (!validVersion(answer->Latest)) {
    log(fail + "버전이 올바르지 않음(" + plist::quote(answer->Latest) + ")");
    return std::nullopt;
  }
  return Answer{answer->Latest, acceptableNotes(answer->URL), std::move(answer->Downloads), "site"};
}

errors::ErrorOr<std::string> Updater::getJSON(const std::string& url) {
  if (!downloadAllowed(url)) return errors::Fail(errBadAddress);
  http::Request req;
  // The time joins the query; a fragment stays last, as it is never sent.
  const size_t fragment = std::min(url.find('#'), url.size());
  const std::string head = url.substr(0, fragment);
  req.url = head + (head.find('?') == std::string::npos ? "?" : "&") + "t=" + std::to_string(std::time(nullptr)) +
            url.substr(fragment);
  req.headers = headers("Sorvo/" + Version + " (update)");
  req.headers.push_back("Cache-Control: no-cache");
  req.timeout = host.requestLimit;
  req.allowed = [this](const std::string& target) { return downloadAllowed(target); };
  Fetched f = fetchCapped(std::move(req), host);
  if (f.res.failure == http::Failure::Transport || f.res.failure == http::Failure::Redirect)
    return errors::Fail(failureOf(f.res));
  if (f.res.status != 200) return errors::Fail(errors::New("응답 " + std::to_string(f.res.status)));
  if (f.res.failure == http::Failure::Body) return errors::Fail(f.res.err);
  return std::move(f.body);
}

std::optional<Answer> Updater::fetchFeed() {
  const std::string fail = "고정 목록 파일을 읽을 수 없습니다: ";
  const std::string url = FeedURL.empty() ? kFeedURL : FeedURL;
  auto body = getJSON(url);
  if (!body) {
    log(fail + body.error().message());
    return std::nullopt;
  }
  auto feed = decodeFeed(*body);
  if (!feed) {
    log(fail + feed.error().message());
    return std::nullopt;
  }
  if (!valid(*feed)) {
    log(fail + errBadAddress.message());
    return std::nullopt;
  }
  return Answer{feed->Version, acceptableNotes(feed->Notes), downloads(*feed, url), "feed"};
}

}  // namespace sorvo::update
