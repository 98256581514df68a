#pragma once
// The self-updater: once per run it asks the update site and the download
// feed at the same time whether a newer version exists, keeps the answer and,
// when the running copy can replace itself, a plan to install it. Installing
// downloads the new disk image, checks its size and digest, mounts it, copies
// the application next to the running one, verifies its signature and team,
// and leaves the swap to a detached shell script that runs once we exit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/errors/errors.h"
#include "internal/i18n/i18n.h"
#include "internal/proc/proc.h"
#include "internal/update/http.h"
#include "internal/update/records.h"

namespace sorvo::update {

// The last answer, as the page sees it.
struct Info {
  bool Checked = false;    // a check has finished
  bool Available = false;  // a newer version exists
  std::string Latest;
  std::string URL;  // the release-notes page
  bool Auto = false;  // it can be installed automatically
};

// How an installation goes: "downloading", "installing", "restarting", or
// "error" with Error set (already translated).
struct Progress {
  std::string Stage;
  int64_t Received = 0;
  int64_t Total = 0;
  std::string Error;
};

// What to install automatically.
struct Plan {
  update::File File;
  std::string Kind;  // "macos-dmg"
  std::string Version;
};

// One source's answer.
struct Answer {
  std::string Latest;
  std::string URL;
  std::vector<update::File> Downloads;
  std::string Source;  // "site" or "feed"
};

// Failures whose messages are Korean source texts, translated where shown.
inline const errors::Error errBadAddress = errors::New(i18n::Key("내려받을 주소가 올바르지 않습니다."));
inline const errors::Error errNoUpdate = errors::New(i18n::Key("새 버전이 없습니다."));
inline const errors::Error errConnectionLost =
    errors::New(i18n::Key("새 버전을 내려받는 중에 연결이 끊어졌습니다. 다시 시도하세요."));
inline const errors::Error errDamaged = errors::New(i18n::Key("내려받은 파일이 손상되었습니다. 다시 시도하세요."));
inline const errors::Error errCannotSelfUpdate = errors::New(
    i18n::Key("이 Sorvo는 자동으로 업데이트할 수 없습니다. 열린 페이지에서 새 버전을 내려받아 설치하세요."));
inline const errors::Error errNoProgram = errors::New(i18n::Key("내려받은 파일에 프로그램이 없습니다."));
inline const errors::Error errSignature =
    errors::New(i18n::Key("내려받은 프로그램의 서명을 확인할 수 없어 설치하지 않았습니다."));

// Everything the updater reaches beyond its own state. The defaults are the
// real system; tests replace each part.
struct Host {
  proc::Runner run;  // codesign, hdiutil, ditto, spctl
  std::function<errors::Error(const std::string& program, const std::vector<std::string>& args)> startDetached;
  std::string executable;  // the running executable, as the system reports it
  std::string startDir;    // the working folder at start-up, for a relative executable
  std::string tempDir;     // where work folders are made
  bool selfReplace = false;  // whether this system can swap the running bundle (macOS only)
  std::function<void(std::string_view line)> log;
  std::optional<http::TestTLS> testTLS;
  std::chrono::milliseconds requestLimit{15'000};
  std::chrono::milliseconds downloadLimit{30 * 60'000};
};

// The real system.
Host defaultHost();

// Reads one environment variable ("" when unset).
using Getenv = std::function<std::string(const char* name)>;
std::string processEnv(const char* name);

class Updater {
 public:
  // The updater for this version: the default check endpoint and data folder,
  // then SORVO_UPDATE_URL (check endpoint, debug mode), SORVO_FEED_URL (feed,
  // debug mode only) and SORVO_CHECK (a header on every request).
  static std::unique_ptr<Updater> New(std::string version, const Getenv& env = processEnv, Host host = defaultHost());
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  std::string Version;  // "dev" marks a development build
  std::string CheckURL;
  std::string FeedURL;  // empty: the default feed
  std::string DataDir;

  // Asks both sources and stores the answer and the plan; failures are logged.
  void Check();
  update::Info Info() const;
  update::Progress Progress() const;

  // Opens the release-notes page and installs: in the background when there is
  // a plan (answering true), else by quitting so the user installs from the
  // page (answering false). A second call while one runs, or once one has
  // worked and the program is quitting, answers true and starts nothing.
  errors::ErrorOr<bool> Install(std::function<errors::Error(const std::string& url)> open, std::function<void()> quit);

  // An address the updater may fetch: HTTPS on exactly one of the download
  // hosts, or in debug mode any address on this machine or a private network.
  bool downloadAllowed(std::string_view url) const;
  bool debug() const { return debug_; }

  // The steps below are the updater's own; they are public so tests can
  // drive each one against real servers and recorded tools.
  std::string installID();
  std::optional<Answer> askSite();
  std::optional<Answer> fetchFeed();
  std::optional<Answer> resolve();
  errors::ErrorOr<std::string> getJSON(const std::string& url);
  errors::Error run(const Plan& plan, const std::function<void()>& quit);
  errors::ErrorOr<std::string> download(const std::string& folder, const update::File& file);
  errors::Error apply(const Plan& plan, const std::string& image, const std::string& work);
  std::string appBundlePath() const;
  std::string teamID(const std::string& bundle) const;

  Host host;

 private:
  Updater(std::string version, Host host);

  void log(std::string_view line) const { host.log(line); }
  // The headers every request carries beyond its own.
  std::vector<std::string> headers(std::string userAgent) const;
  proc::Output tool(const std::string& name, std::vector<std::string> args, std::chrono::milliseconds limit,
                    bool withStderr = false) const;
  void setProgress(const std::function<void(update::Progress&)>& change);

  bool debug_ = false;
  std::string checkHeader_;  // SORVO_CHECK

  mutable std::mutex mu_;
  update::Info info_;
  std::optional<Plan> plan_;
  update::Progress prog_;

  // Held while an installation runs; released by a run that failed, and
  // otherwise kept until the program exits.
  std::binary_semaphore busy_{1};
  // Declared last: joined before the state they use goes.
  std::jthread quitter_;
  std::jthread worker_;
};

// The plan for the newest version's disk image, or none when the running copy
// cannot replace itself: no bundle, no team identifier or a folder it cannot
// write to. Never on a system without self-replacement.
std::optional<Plan> makePlan(const Updater& u, const std::vector<File>& downloads, const std::string& version);

// The first download for os (ignoring case) whose name passes nameTest.
std::optional<File> pickFile(const std::vector<File>& downloads, std::string_view os,
                             const std::function<bool(std::string_view name)>& nameTest);

// Whether a file can be made in folder (probed with a file made and removed).
bool dirWritable(const std::string& folder);

// The shell script that waits for process pid to end, swaps the staged copy
// in for the bundle (restoring the old one, and deleting the copy, if that
// fails), deletes the work folder and opens the bundle.
std::string swapScript(long pid, const std::string& app, const std::string& staged, const std::string& work);

// The data folder: the user's configuration folder, else the temporary one,
// joined with "Sorvo".
std::string dataDir(const Getenv& env);

}  // namespace sorvo::update
