#pragma once
// The local API server: the only way the page reaches the engine. It listens
// on 127.0.0.1 only, serves the embedded page and a JSON API that every call
// must reach with the per-run token, and keeps the last report of each kind so
// removals can name what they act on.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/tools/apps.h"
#include "internal/clean/tools/large.h"
#include "internal/clean/tools/security.h"
#include "internal/clean/tools/startup.h"
#include "internal/clean/tools/uninstall.h"
#include "internal/errors/errors.h"
#include "internal/server/state.h"

namespace sorvo::server::http {
class Daemon;
struct Request;
struct Response;
}  // namespace sorvo::server::http

namespace sorvo::update {
class Updater;
}  // namespace sorvo::update

namespace sorvo::server {

// The junk scan and clean's phase.
enum class Phase {
  Idle,
  Scanning,
  Ready,  // a report is waiting
  Cleaning,
  Done,  // a clean result is waiting
};

// The page's name of a phase: "idle", "scanning", "ready", "cleaning", "done".
std::string_view phaseName(Phase phase);

// Runs the system opener with the given arguments and waits for it.
using Opener = std::function<errors::Error(const std::vector<std::string>& args)>;

class Server {
 public:
  // A server for the engine; fails only when the secure random source does.
  static errors::ErrorOr<std::unique_ptr<Server>> New(std::shared_ptr<clean::Engine> eng, std::string version);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on 127.0.0.1 and the port (0 = any free port).
  errors::Error Listen(int64_t port);
  // Serves requests until Shutdown; the error when serving fails.
  errors::Error Serve();
  void Shutdown();

  // "http://127.0.0.1:<port>/#<token>".
  std::string URL() const;
  const std::string& token() const { return token_; }

  // Whether an abandoned browser page should end the program: the page said
  // goodbye and did not come back within shortWait, or has been silent for
  // longWait (never while something runs).
  bool Idle(std::chrono::nanoseconds shortWait, std::chrono::nanoseconds longWait) const;

  // Ends the program once no clean or removal runs, and lets none start
  // meanwhile: Quit when set, else the process with status 0.
  void QuitWhenFree();

  // Set by the entry point before serving starts.
  bool AutoScan = false;
  bool Heartbeat = false;
  std::function<errors::Error()> Restart;  // absent: the page hides its restart button
  std::function<void()> Quit;              // absent: a quit ends the process
  Opener opener;                           // defaults to the system opener (tests replace it)
  std::shared_ptr<update::Updater> Update; // absent: the page hears there is nothing newer

 private:
  Server(std::shared_ptr<clean::Engine> eng, std::string version, std::string token);

  void serveHTTP(const http::Request& req, http::Response& res);
  void serveStatic(const http::Request& req, http::Response& res);
  void serveAPI(const http::Request& req, http::Response& res);
  void serveIcon(const http::Request& req, http::Response& res);

  void apiState(http::Response& res);
  void apiI18n(http::Response& res);
  void apiUpdate(http::Response& res);
  void apiScan(http::Response& res);
  void apiClean(const http::Request& req, http::Response& res);
  void apiStartup(const http::Request& req, http::Response& res);
  void apiStartupToggle(const http::Request& req, http::Response& res);
  void apiStartupRemove(const http::Request& req, http::Response& res);
  void apiSecurity(http::Response& res);
  void apiSecurityRemove(const http::Request& req, http::Response& res);
  void apiApps(http::Response& res);
  void apiAppsRemove(const http::Request& req, http::Response& res);
  void apiUninstall(http::Response& res);
  void apiUninstallRemove(const http::Request& req, http::Response& res);
  void apiLarge(http::Response& res);
  void apiLargeRemove(const http::Request& req, http::Response& res);
  void apiReveal(const http::Request& req, http::Response& res);
  void apiOpen(const http::Request& req, http::Response& res);
  void apiRestart(http::Response& res);
  void apiQuit(http::Response& res);
  void apiUpdateInstall(http::Response& res);

  // Clears removing_ when it ends, however the removal it covers ends: a
  // removal that threw must not leave the server busy for good.
  struct Removing {
    Server& server;
    ~Removing();
  };
  // A removal from a tool's stored report, taking the server's removal
  // place meanwhile: 400 for a bad body, 409 with busyText while other work
  // runs and with staleText when the body names another report.
  template <class Report, class Remove>
  void removeFrom(const http::Request& req, http::Response& res, size_t limit,
                  const std::shared_ptr<const Report>& stored, std::string_view busyText, std::string_view staleText,
                  Remove remove);

  // Both under mu_.
  bool busy() const;
  bool restartBusy() const;
  bool reported(const std::string& path) const;

  // A progress callback that stores what it is told for /api/state.
  clean::ProgressFunc progressInto();

  // Runs fn on the server's background task for long operations, after the
  // previous one has finished.
  void startJob(std::function<void()> fn);

  const std::shared_ptr<clean::Engine> eng_;
  const std::string version_;
  const std::string token_;
  std::string addr_;  // written once by Listen, before serving

  mutable std::mutex mu_;
  Phase phase_ = Phase::Idle;
  clean::Progress progress_;
  Stored<clean::Report> report_;
  Stored<clean::Result> result_;
  bool removing_ = false;
  bool quitting_ = false;  // the program is ending: nothing new may start
  // Replaced whole by a scan or a switch, never changed in place, so a copy
  // taken under mu_ stays valid without it.
  std::shared_ptr<const clean::StartupReport> startup_;
  std::shared_ptr<const clean::LargeReport> large_;
  std::shared_ptr<const clean::AppReport> apps_;
  std::shared_ptr<const clean::UninstallReport> uninst_;

  std::shared_ptr<const clean::SecReport> sec_;  // replaced whole by a scan, like startup_
  SecJob secJob_;

  std::jthread job_;    // the running scan or clean
  std::jthread secTask_;  // the running security removal
  std::jthread quitter_;

  const int64_t started_;
  std::atomic<int64_t> seen_{0};
  std::atomic<int64_t> bye_{0};

  // Last, so it is destroyed first: that waits for the requests still being
  // answered, which use everything above.
  std::unique_ptr<http::Daemon> http_;
};

}  // namespace sorvo::server
