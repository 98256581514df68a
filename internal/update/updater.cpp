#include "internal/update/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <openssl/rand.h>

#include "internal/plist/unicode.h"
#include "internal/update/address.h"
#include "internal/update/version.h"

namespace sorvo::update {

namespace {

std::string trimSpace(std::string s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool isHexID(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string randomID() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) return {};
  static constexpr char digits[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : raw) {
    id += digits[b >> 4];
    id += digits[b & 15];
  }
  return id;
}

// Creates dir and its missing parents with mode 0755, leaving existing ones
// as they are.
errors::Error mkdirAll(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? errors::Error{} : errors::Sys(ENOTDIR, dir);
  if (auto parent = std::filesystem::path(dir).parent_path(); !parent.empty() && parent != dir)
    SORVO_TRY(mkdirAll(parent.string()));
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return errors::FromErrno(dir);
  return {};
}

errors::Error writeID(const std::string& dir, const std::string& id) {
  const std::string path = dir + "/install-id";
  // The data folder may be the shared temporary one: a link left there by
  // someone else must not point our write at another file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errors::FromErrno(path);
  const std::string line = id + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  errors::Error err = ok ? errors::Error{} : errors::FromErrno(path);
  if (::close(fd) != 0 && !err) err = errors::FromErrno(path);
  return err;
}

}  // namespace

std::string processEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

Updater::Updater(std::string version, Host h) : Version(std::move(version)), host(std::move(h)) {}

Updater::~Updater() = default;

std::unique_ptr<Updater> Updater::New(std::string version, const Getenv& env, Host host) {
  std::unique_ptr<Updater> u(new Updater(std::move(version), std::move(host)));
  u->CheckURL = kCheckURL;
  u->DataDir = dataDir(env);
  if (std::string check = env("SORVO_UPDATE_URL"); !check.empty()) {
    u->CheckURL = check;
    u->debug_ = true;
    u->FeedURL = env("SORVO_FEED_URL");
  }
  u->checkHeader_ = env("SORVO_CHECK");
  return u;
}

Info Updater::Info() const {
  std::lock_guard lock(mu_);
  return info_;
}

Progress Updater::Progress() const {
  std::lock_guard lock(mu_);
  return prog_;
}

void Updater::setProgress(const std::function<void(update::Progress&)>& change) {
  std::lock_guard lock(mu_);
  change(prog_);
}

bool Updater::downloadAllowed(std::string_view url) const {
  if (debug_) {
    URLParts p = parseURL(url);
    if (p.ok && isLocalHost(p.host)) return true;
  }
  return httpsHostIn(url, kDownloadHosts, false);
}

std::vector<std::string> Updater::headers(std::string userAgent) const {
  std::vector<std::string> h = {"User-Agent: " + std::move(userAgent)};
  if (!checkHeader_.empty()) h.push_back("X-Tov-Check: " + checkHeader_);
  return h;
}

std::string Updater::installID() {
  const std::string path = DataDir + "/install-id";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (std::string id = trimSpace(text.str()); isHexID(id)) return id;
  std::string id = randomID();
  if (id.empty()) return id;
  // Without a data folder there is nowhere to keep it, which is no news worth
  // a log line; only a failed write is.
  if (mkdirAll(DataDir)) return id;
  if (errors::Error err = writeID(DataDir, id)) log("설치 번호를 저장할 수 없습니다: " + err.message());
  return id;
}

std::optional<Answer> Updater::resolve() {
  std::optional<Answer> feed;
  std::jthread feedTask([&] { feed = fetchFeed(); });
  std::optional<Answer> site = askSite();
  feedTask.join();
  if (feed) {
    if (site && Newer(site->Latest, feed->Latest)) return site;
    return feed;
  }
  return site;
}

void Updater::Check() {
  std::optional<Answer> answer = resolve();
  if (!answer) {
    std::lock_guard lock(mu_);
    info_ = update::Info();
    info_.Checked = true;
    plan_.reset();
    return;
  }
  update::Info info;
  info.Checked = true;
  info.Available = Newer(answer->Latest, Version);
  info.Latest = answer->Latest;
  info.URL = notesForLang(answer->URL, i18n::Lang());
  std::optional<Plan> plan;
  if (info.Available && Version != "dev") {
    plan = makePlan(*this, answer->Downloads, answer->Latest);
    if (plan && !downloadAllowed(plan->File.URL)) plan.reset();
  }
  info.Auto = plan.has_value();
  log("새 버전 확인(" + answer->Source + "): 최신 " + plist::quote(answer->Latest) + ", 현재 " + Version +
      ", 새 버전 " + (info.Available ? "true" : "false"));
  std::lock_guard lock(mu_);
  info_ = info;
  plan_ = std::move(plan);
}

}  // namespace sorvo::update
