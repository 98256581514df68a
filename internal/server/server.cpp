#include "internal/server/server.h"

#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

#include "internal/embed/embedded.h"
#include "internal/i18n/i18n.h"
#include "internal/server/bodies.h"
#include "internal/server/checks.h"
#include "internal/server/failed.h"
#include "internal/server/host.h"
#include "internal/server/http.h"
#include "internal/server/opener.h"
#include "internal/update/address.h"
#include "internal/update/updater.h"

namespace sorvo::embed {
std::span<const File> web();
}

namespace sorvo::server {

namespace {

using json = nlohmann::ordered_json;
using http::Request;
using http::Response;

constexpr const char* kCSP =
    "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; font-src 'self'; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// The product site's front page; the page's site button opens it.
constexpr const char* kSiteURL = update::kProductPage;

// The largest request body any endpoint takes; larger ones never reach a handler.
constexpr size_t kMaxBody = 1 << 20;

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void writeBody(Response& res, int status, std::string body, std::string type) {
  res.status = status;
  res.write(std::move(body));
  res.set("Content-Type", std::move(type));
}

void writeError(Response& res, int status, std::string_view text) {
  writeBody(res, status, std::string(text) + "\n", "text/plain; charset=utf-8");
}

void writeJSON(Response& res, const json& j) {
  writeBody(res, 200, clean::jsonText(j) + "\n", "application/json; charset=utf-8");
}

void writeOK(Response& res) { writeJSON(res, json{{"ok", true}}); }

std::string contentType(std::string_view name) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},              {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},                 {".json", "application/json"},
  };
  for (const Type& t : types)
    if (name.ends_with(t.ext)) return std::string(t.type);
  return "application/octet-stream";
}

// The methods HTTP defines; any other, lower-case spellings included, is
// refused wherever it is sent.
bool knownMethod(std::string_view method) {
  static constexpr std::string_view known[] = {"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                               "CONNECT", "OPTIONS", "TRACE", "PATCH"};
  return std::find(std::begin(known), std::end(known), method) != std::end(known);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

errors::ErrorOr<std::unique_ptr<Server>> Server::New(std::shared_ptr<clean::Engine> eng, std::string version) {
  unsigned char raw[24];
  if (RAND_bytes(raw, sizeof raw) != 1) return errors::Fail(errors::New("secure random source failed"));
  std::string token;
  static constexpr char hex[] = "0123456789abcdef";
  for (unsigned char b : raw) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return std::unique_ptr<Server>(new Server(std::move(eng), std::move(version), std::move(token)));
}

Server::Server(std::shared_ptr<clean::Engine> eng, std::string version, std::string token)
    : opener(systemOpener()),
      eng_(std::move(eng)),
      version_(std::move(version)),
      token_(std::move(token)),
      started_(nowNanos()) {
  http_ = std::make_unique<http::Daemon>(
      [this](const Request& req, Response& res) {
        res.headers = {
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cache-Control", "no-store"},
            {"Content-Security-Policy", kCSP},
        };
        serveHTTP(req, res);
      },
      kMaxBody);
}

Server::~Server() {
  Shutdown();
  // Requests still being answered end before the state they use goes.
  http_.reset();
  // job_ and quitter_ join as members are destroyed.
}

errors::Error Server::Listen(int64_t port) {
  if (port < 0 || port > 65535) return errors::New("listen: invalid port " + std::to_string(port));
  SORVO_TRY(http_->Listen(static_cast<int>(port)));
  addr_ = "127.0.0.1:" + std::to_string(http_->port());
  return {};
}

errors::Error Server::Serve() {
  if (addr_.empty()) return errors::New("serve: not listening");
  return http_->Serve();
}

void Server::Shutdown() {
  if (http_) http_->Shutdown();
}

std::string Server::URL() const { return "http://" + addr_ + "/#" + token_; }

void Server::serveHTTP(const Request& req, Response& res) {
  if (req.malformed) return writeError(res, 400, "bad request");
  if (!hostOK(addr_, req.header("Host"))) return writeError(res, 403, "forbidden");
  if (req.path.starts_with("/api/")) return serveAPI(req, res);
  if (req.method != "GET" && req.method != "HEAD") return writeError(res, 405, "method");
  if (req.path == "/appicon") return serveIcon(req, res);
  serveStatic(req, res);
}

void Server::serveStatic(const Request& req, Response& res) {
  std::string name = req.path == "/" ? "index.html" : req.path.substr(1);
  std::string_view data = name.empty() || name.ends_with("/") ? std::string_view{} : embed::find(embed::web(), name);
  if (data.empty()) return writeError(res, 404, "404 page not found");
  writeBody(res, 200, std::string(data), contentType(name));
}

void Server::serveIcon(const Request& req, Response& res) {
  // Icons belong to the tool reports (built-in apps, security programs, the
  // uninstaller); without one there is nothing to show.
  const std::string id = req.arg("id");
  std::string png;
  if (id.starts_with("sec/")) {
    std::shared_ptr<const clean::SecReport> report;
    {
      std::lock_guard lock(mu_);
      report = sec_;
    }
    if (report) png = eng_->SecIcon(*report, id);
  } else if (id.starts_with("u/")) {
    std::shared_ptr<const clean::UninstallReport> report;
    {
      std::lock_guard lock(mu_);
      report = uninst_;
    }
    if (report) png = eng_->UninstallIcon(*report, id);
  } else {
    std::shared_ptr<const clean::AppReport> report;
    {
      std::lock_guard lock(mu_);
      report = apps_;
    }
    png = eng_->AppIcon(report.get(), id);
  }
  if (png.empty()) return writeError(res, 404, "404 page not found");
  writeBody(res, 200, std::move(png), "image/png");
  res.set("Cache-Control", "private, max-age=600");
}

void Server::serveAPI(const Request& req, Response& res) {
  if (!tokenEqual(req.header("X-Sorvo-Token"), token_)) return writeError(res, 403, "forbidden");
  // An Origin that is present but empty names no page of this server either.
  if (!req.values("Origin").empty() && !originOK(addr_, req.header("Origin"))) return writeError(res, 403, "forbidden");
  if (!knownMethod(req.method)) return writeError(res, 405, "method");
  if (req.path == "/api/bye") {
    bye_ = nowNanos();
    return writeOK(res);
  }
  seen_ = nowNanos();

  struct Route {
    std::string_view path;
    bool postOnly;
    std::function<void(const Request&, Response&)> serve;
  };
  const Route routes[] = {
      {"/api/ping", false, [](const Request&, Response& r) { writeOK(r); }},
      {"/api/i18n", false, [this](const Request&, Response& r) { apiI18n(r); }},
      {"/api/state", false, [this](const Request&, Response& r) { apiState(r); }},
      {"/api/update", false, [this](const Request&, Response& r) { apiUpdate(r); }},
      {"/api/scan", true, [this](const Request&, Response& r) { apiScan(r); }},
      {"/api/clean", true, [this](const Request& q, Response& r) { apiClean(q, r); }},
      {"/api/apps", true, [this](const Request&, Response& r) { apiApps(r); }},
      {"/api/apps/remove", true, [this](const Request& q, Response& r) { apiAppsRemove(q, r); }},
      {"/api/large", true, [this](const Request&, Response& r) { apiLarge(r); }},
      {"/api/large/remove", true, [this](const Request& q, Response& r) { apiLargeRemove(q, r); }},
      {"/api/startup", true, [this](const Request& q, Response& r) { apiStartup(q, r); }},
      {"/api/startup/remove", true, [this](const Request& q, Response& r) { apiStartupRemove(q, r); }},
      {"/api/startup/toggle", true, [this](const Request& q, Response& r) { apiStartupToggle(q, r); }},
      {"/api/security", true, [this](const Request&, Response& r) { apiSecurity(r); }},
      {"/api/security/remove", true, [this](const Request& q, Response& r) { apiSecurityRemove(q, r); }},
      {"/api/uninstall", true, [this](const Request&, Response& r) { apiUninstall(r); }},
      {"/api/uninstall/remove", true, [this](const Request& q, Response& r) { apiUninstallRemove(q, r); }},
      {"/api/reveal", true, [this](const Request& q, Response& r) { apiReveal(q, r); }},
      {"/api/open", true, [this](const Request& q, Response& r) { apiOpen(q, r); }},
      {"/api/restart", true, [this](const Request&, Response& r) { apiRestart(r); }},
      {"/api/quit", true, [this](const Request&, Response& r) { apiQuit(r); }},
      {"/api/update/install", true, [this](const Request&, Response& r) { apiUpdateInstall(r); }},
  };
  for (const Route& route : routes) {
    if (req.path != route.path) continue;
    if (route.postOnly && req.method != "POST") return writeError(res, 405, "method");
    return route.serve(req, res);
  }
  if (req.method == "POST") return writeError(res, 404, "404 page not found");
  writeError(res, 405, "method");
}

std::string_view phaseName(Phase phase) {
  switch (phase) {
    case Phase::Scanning:
      return "scanning";
    case Phase::Ready:
      return "ready";
    case Phase::Cleaning:
      return "cleaning";
    case Phase::Done:
      return "done";
    case Phase::Idle:
      break;
  }
  return "idle";
}

bool Server::busy() const {
  return phase_ == Phase::Scanning || phase_ == Phase::Cleaning || removing_ || secJob_.Running || quitting_;
}

bool Server::restartBusy() const { return phase_ == Phase::Cleaning || removing_ || secJob_.Running; }

void Server::apiState(Response& res) {
  State state;
  {
    std::lock_guard lock(mu_);
    state.phase = phaseName(phase_);
    state.progress = progress_;
    if (report_ && (phase_ == Phase::Ready || phase_ == Phase::Done)) state.report = report_.text;
    if (result_ && phase_ == Phase::Done) state.result = result_.text;
    state.autoScan = AutoScan && phase_ == Phase::Idle;
    state.sec = secJob_;
  }
  state.version = version_;
  state.os = clean::osName(eng_->Env.OS);
  for (const clean::Rule& r : eng_->Rules) state.rules.push_back(i18n::T(r.Name));
  state.canRestart = static_cast<bool>(Restart);
  // Asked outside the lock: the simulated Windows has a lock of its own.
  state.admin = eng_->Win && eng_->Win->IsAdmin();
  state.heartbeat = Heartbeat;
  writeState(state, res);
}

void Server::apiI18n(Response& res) {
  json head{{"lang", i18n::Lang()}, {"os", i18n::OS()}};
  // The table goes out as stored, after the two members above.
  std::string body = clean::jsonText(head);
  body.pop_back();  // the closing brace
  body += ",\"dict\":" + i18n::JSON() + "}";
  writeBody(res, 200, std::move(body), "application/json; charset=utf-8");
}

void Server::apiUpdate(Response& res) {
  // Without an updater: checked, nothing newer.
  update::Info info;
  info.Checked = true;
  update::Progress prog;
  if (Update) {
    info = Update->Info();
    prog = Update->Progress();
  }
  json progress{{"stage", prog.Stage}, {"received", prog.Received}, {"total", prog.Total}};
  if (!prog.Error.empty()) progress["error"] = prog.Error;
  writeJSON(res, json{{"update", json{{"checked", info.Checked},
                                      {"available", info.Available},
                                      {"latest", info.Latest},
                                      {"url", info.URL},
                                      {"auto", info.Auto}}},
                      {"progress", progress}});
}

void Server::startJob(std::function<void()> fn) {
  if (job_.joinable()) job_.join();
  job_ = std::jthread(std::move(fn));
}

clean::ProgressFunc Server::progressInto() {
  return [this](int done, int total, const std::string& label) {
    std::lock_guard l(mu_);
    progress_ = clean::Progress{done, total, label};
  };
}

void Server::apiScan(Response& res) {
  // The last report and result are freed once the lock is released: a large
  // report takes a while to free, and the page's polls wait for nothing.
  Stored<clean::Report> oldReport;
  Stored<clean::Result> oldResult;
  std::lock_guard lock(mu_);
  if (busy()) return writeError(res, 409, "busy");
  phase_ = Phase::Scanning;
  progress_ = clean::Progress{0, 0, i18n::T("준비 중")};
  oldReport = std::exchange(report_, {});
  oldResult = std::exchange(result_, {});
  AutoScan = false;
  startJob([this] {
    Stored<clean::Report> report = store(eng_->Scan(progressInto()));
    {
      std::lock_guard l(mu_);
      report_ = std::move(report);
      phase_ = Phase::Ready;
    }
    // What the scan and the replaced report used is free now; without this
    // the allocator would keep it.
    host::releaseFreeMemory();
  });
  writeOK(res);
}

void Server::apiClean(const Request& req, Response& res) {
  auto body = decodeCleanReq(req.body, kMaxBody);
  if (!body) return writeError(res, 400, "bad request");
  std::lock_guard lock(mu_);
  if (busy() || phase_ != Phase::Ready || !report_) return writeError(res, 409, "busy");
  if (report_->ID != body->report) return writeError(res, 409, "stale report");
  phase_ = Phase::Cleaning;
  progress_ = clean::Progress{0, static_cast<int>(body->ids.size()), i18n::T("준비 중")};
  startJob([this, report = report_.value, ids = std::move(body->ids)] {
    Stored<clean::Result> result = store(orFailed([&] { return eng_->Clean(*report, ids, progressInto()); },
                                                  [&](const errors::Error& why) { return failedClean(*report, ids, why); }));
    std::lock_guard l(mu_);
    result_ = std::move(result);
    phase_ = Phase::Done;
  });
  writeOK(res);
}

Server::Removing::~Removing() {
  std::lock_guard lock(server.mu_);
  server.removing_ = false;
}

template <class Report, class Remove>
void Server::removeFrom(const Request& req, Response& res, size_t limit,
                        const std::shared_ptr<const Report>& stored, std::string_view busyText,
                        std::string_view staleText, Remove remove) {
  auto body = decodeCleanReq(req.body, limit);
  if (!body) return writeError(res, 400, "bad request");
  std::shared_ptr<const Report> report;
  {
    std::lock_guard lock(mu_);
    if (busy()) return writeError(res, 409, busyText);
    if (!stored || stored->ID != body->report) return writeError(res, 409, staleText);
    removing_ = true;
    report = stored;
  }
  auto result = [&] {
    const Removing removing(*this);
    return remove(*report, body->ids);
  }();
  writeJSON(res, result);
}

void Server::apiStartup(const Request& req, Response& res) {
  // A missing or unreadable body asks for no background-item read.
  auto report = std::make_shared<const clean::StartupReport>(eng_->ScanStartup(decodeLogin(req.body, 1024)));
  {
    std::lock_guard lock(mu_);
    startup_ = report;
  }
  writeJSON(res, *report);
}

void Server::apiStartupToggle(const Request& req, Response& res) {
  auto body = decodeToggleReq(req.body, 65536);
  if (!body) return writeError(res, 400, "bad request");
  std::shared_ptr<const clean::StartupReport> stored;
  {
    std::lock_guard lock(mu_);
    if (busy() || !startup_ || startup_->ID != body->report) return writeError(res, 409, "busy");
    removing_ = true;
    stored = startup_;
  }
  const Removing removing(*this);
  // The switch works on a copy, which replaces the stored report unless a
  // new scan came in meanwhile.
  auto changed = std::make_shared<clean::StartupReport>(*stored);
  clean::ToggleResult result = eng_->SetStartup(*changed, body->id, body->on);
  {
    std::lock_guard lock(mu_);
    if (startup_ == stored) startup_ = std::move(changed);
  }
  writeJSON(res, result);
}

void Server::apiStartupRemove(const Request& req, Response& res) {
  removeFrom(req, res, 65536, startup_, "busy", "busy",
             [&](const clean::StartupReport& r, const auto& ids) { return eng_->RemoveStartup(r, ids); });
}

void Server::apiSecurity(Response& res) {
  {
    std::lock_guard lock(mu_);
    if (secJob_.Running) return writeError(res, 409, "busy");
  }
  auto report = std::make_shared<const clean::SecReport>(eng_->ScanSecurity());
  {
    std::lock_guard lock(mu_);
    sec_ = report;
  }
  writeJSON(res, *report);
}

void Server::apiSecurityRemove(const Request& req, Response& res) {
  auto body = decodeCleanReq(req.body, 65536);
  if (!body) return writeError(res, 400, "bad request");
  std::lock_guard lock(mu_);
  if (busy() || !sec_) return writeError(res, 409, "busy");
  if (sec_->ID != body->report) return writeError(res, 409, "stale report");
  secJob_ = SecJob{.Running = true,
                   .Report = sec_->ID,
                   .Progress = {.Phase = "uninstall", .Step = 0, .Total = 0, .Label = i18n::T("준비 중")},
                   .Result = std::nullopt};
  if (secTask_.joinable()) secTask_.join();  // the last removal has ended: it cleared Running
  secTask_ = std::jthread([this, report = sec_, ids = std::move(body->ids)] {
    auto progress = [this](const std::string& phase, int step, int total, const std::string& label) {
      std::lock_guard l(mu_);
      secJob_.Progress = clean::SecProgress{.Phase = phase, .Step = step, .Total = total, .Label = label};
    };
    clean::SecResult result =
        orFailed([&] { return eng_->RemoveSecurity(*report, ids, progress); },
                 [&](const errors::Error& why) { return failedSecRemoval(*report, ids, why); });
    std::lock_guard l(mu_);
    secJob_.Running = false;
    secJob_.Result = std::move(result);
  });
  writeOK(res);
}

void Server::apiApps(Response& res) {
  auto report = std::make_shared<const clean::AppReport>(eng_->ScanApps());
  {
    std::lock_guard lock(mu_);
    apps_ = report;
  }
  writeJSON(res, *report);
}

void Server::apiAppsRemove(const Request& req, Response& res) {
  removeFrom(req, res, 65536, apps_, "busy", "stale report",
             [&](const clean::AppReport& r, const auto& ids) { return eng_->RemoveApps(r, ids); });
}

void Server::apiLarge(Response& res) {
  auto report = std::make_shared<const clean::LargeReport>(eng_->ScanLarge());
  {
    std::lock_guard lock(mu_);
    large_ = report;
  }
  writeJSON(res, *report);
}

void Server::apiLargeRemove(const Request& req, Response& res) {
  removeFrom(req, res, kMaxBody, large_, "busy or stale", "busy or stale",
             [&](const clean::LargeReport& r, const auto& ids) { return eng_->RemoveLarge(r, ids); });
}

void Server::apiUninstall(Response& res) {
  auto report = std::make_shared<const clean::UninstallReport>(eng_->ScanUninstall());
  {
    std::lock_guard lock(mu_);
    uninst_ = report;
  }
  writeJSON(res, *report);
}

void Server::apiUninstallRemove(const Request& req, Response& res) {
  removeFrom(req, res, 65536, uninst_, "busy or stale", "busy or stale",
             [&](const clean::UninstallReport& r, const auto& ids) { return eng_->RemoveUninstall(r, ids); });
}

bool Server::reported(const std::string& path) const {
  if (apps_)
    for (const clean::BuiltinApp& a : apps_->Apps)
      if (!a.Path.empty() && a.Path == path) return true;
  if (uninst_)
    for (const clean::UApp& a : uninst_->Apps) {
      if (!a.Path.empty() && a.Path == path) return true;
      for (const clean::Target& t : a.Leftovers)
        if (t.Path == path) return true;
    }
  if (large_)
    for (const clean::LargeGroup& g : large_->Groups)
      for (const clean::LargeFile& f : g.Files)
        if (f.Path == path) return true;
  if (sec_)
    for (const clean::SecProgram& p : sec_->Programs) {
      for (const clean::Target& t : p.Paths)
        if (t.Path == path) return true;
      if (std::find(p.Locked.begin(), p.Locked.end(), path) != p.Locked.end()) return true;
    }
  if (startup_)
    for (const clean::StartupItem& it : startup_->Items)
      if ((it.Exists && it.Path == path) || (!it.Reveal.empty() && it.Reveal == path)) return true;
  if (report_)
    for (const clean::Category& c : report_->Categories)
      for (const clean::Item& it : c.Items)
        for (const clean::Target& t : it.Paths)
          if (t.Path == path) return true;
  return false;
}

void Server::apiReveal(const Request& req, Response& res) {
  auto body = decodePathReq(req.body, 65536);
  if (!body) return writeError(res, 400, "bad request");
  bool known;
  {
    std::lock_guard lock(mu_);
    known = reported(body->path);
  }
  if (!known) return writeError(res, 404, "unknown path");
  if (!exists(body->path)) return writeError(res, 410, "gone");
  if (opener({"-R", body->path})) return writeError(res, 500, "open failed");
  writeOK(res);
}

void Server::apiOpen(const Request& req, Response& res) {
  auto body = decodePathReq(req.body, 65536);
  if (!body) return writeError(res, 400, "bad request");
  std::vector<std::string> args;
  if (body->what == "site") {
    args = {kSiteURL};
  } else if (auto place = eng_->Places ? eng_->Places(body->what, body->path) : std::nullopt) {
    if (place->mustExist && !exists(place->args.front())) return writeError(res, 410, "gone");
    args = std::move(place->args);
  } else {
    return writeError(res, 400, "unknown");
  }
  if (opener(args)) return writeError(res, 500, "open failed");
  writeOK(res);
}

void Server::apiRestart(Response& res) {
  {
    std::lock_guard lock(mu_);
    if (restartBusy()) return writeError(res, 409, "busy");
  }
  if (!Restart) return writeError(res, 501, "not supported");
  if (Restart()) return writeError(res, 500, "restart failed");
  writeOK(res);
}

void Server::apiQuit(Response& res) {
  {
    std::lock_guard lock(mu_);
    if (restartBusy()) return writeError(res, 409, "busy");
  }
  writeOK(res);
  std::lock_guard lock(mu_);
  if (quitter_.joinable()) return;  // already on its way out
  quitter_ = std::jthread([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QuitWhenFree();
  });
}

void Server::QuitWhenFree() {
  // A clean or removal cut off in the middle is left half done: the one that
  // runs ends first, and none starts after it.
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (!restartBusy()) {
        quitting_ = true;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (Quit) return Quit();
  std::fflush(nullptr);
  std::_Exit(0);
}

void Server::apiUpdateInstall(Response& res) {
  if (!Update) return writeError(res, 400, "no update");
  {
    std::lock_guard lock(mu_);
    if (restartBusy()) return writeError(res, 409, "busy");
  }
  auto automatic = Update->Install([this](const std::string& url) { return opener({url}); }, [this] { QuitWhenFree(); });
  if (!automatic) return writeError(res, 400, i18n::T(automatic.error().message()));
  writeJSON(res, json{{"ok", true}, {"auto", *automatic}});
}

bool Server::Idle(std::chrono::nanoseconds shortWait, std::chrono::nanoseconds longWait) const {
  {
    std::lock_guard lock(mu_);
    if (busy()) return false;
  }
  const int64_t now = nowNanos(), seen = seen_, bye = bye_;
  if (seen == 0) return now - started_ > longWait.count();
  if (bye < seen || now - bye <= shortWait.count()) return now - seen > longWait.count();
  return true;
}

}  // namespace sorvo::server
