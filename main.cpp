// Sorvo's entry point: parses the command line, builds the engine for the
// chosen system and home folder, serves the page on 127.0.0.1 and shows it in
// the native window, the default browser, or not at all.

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "internal/clean/engine.h"
#include "internal/clean/platform.h"
#include "internal/flags/flags.h"
#include "internal/i18n/i18n.h"
#include "internal/icon/icon.h"
#include "internal/proc/proc.h"
#include "internal/server/host.h"
#include "internal/server/opener.h"
#include "internal/server/server.h"
#include "internal/update/updater.h"
#include "internal/window/window.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace {

using namespace std::chrono_literals;
using sorvo::errors::Error;
using sorvo::i18n::T;

constexpr const char* kVersion = "2.1.3";

[[noreturn]] void fail(const Error& err) {
  std::fprintf(stderr, "%s %s\n", T("Sorvo 오류:").c_str(), err.message().c_str());
  std::exit(1);
}

// Only macOS has the native window; elsewhere the page opens in the browser.
bool hasNativeWindow() { return sorvo::clean::hostOS() == sorvo::clean::OS::Darwin; }

// Opens the page in the default browser without waiting for it; false when
// the desktop has no opener to start.
bool openBrowser(const std::string& url) {
#if defined(__APPLE__)
  return !sorvo::proc::Start("/usr/bin/open", {url});
#else
  const std::string tool = sorvo::proc::FindOnPath("xdg-open");
  return !tool.empty() && !sorvo::proc::Start(tool, {url});
#endif
}

// The running executable's absolute path.
std::string executablePath() {
#if defined(__APPLE__)
  char buf[4096];
  uint32_t size = sizeof buf;
  if (_NSGetExecutablePath(buf, &size) != 0) return {};
  std::string path = buf;
#else
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
  if (path.starts_with("./")) path = path.substr(2);
  return std::filesystem::absolute(path).string();
}

// The application bundle that holds this executable, or "".
std::string bundlePath() {
  std::filesystem::path exe = executablePath();
  std::error_code ec;
  if (auto real = std::filesystem::canonical(exe, ec); !ec) exe = real;
  std::filesystem::path bundle = exe.parent_path().parent_path().parent_path();
  if (bundle.filename().string().ends_with(".app") && exe.parent_path().filename() == "MacOS") return bundle.string();
  return {};
}

// Schedules a fresh start of the bundle once this process has ended.
Error relaunch() {
  const std::string bundle = bundlePath();
  if (bundle.empty()) return sorvo::errors::New(T("앱(.app)으로 실행한 경우에만 다시 시작할 수 있습니다"));
  const std::string script =
      "i=0\n"
      "while kill -0 \"$1\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
      "sleep 0.4\n"
      "exec /usr/bin/open -n \"$2\" --args -autoscan";
  return sorvo::proc::Start("/bin/sh", {"-c", script, "sorvo-relaunch", std::to_string(::getpid()), bundle});
}

// Whether path names the file system's root, by whatever spelling, link or
// bind mount. A fake home has the system's folders re-rooted inside it: with
// the root itself as the fake home, the rules would scan and clean the real
// system's folders.
bool isFileSystemRoot(const std::string& path) {
  struct stat at {}, root {};
  return ::stat(path.c_str(), &at) == 0 && ::stat("/", &root) == 0 && at.st_dev == root.st_dev &&
         at.st_ino == root.st_ino;
}

// The signals that ask the program to end: sent by the system at log-out or
// shut-down, by kill, and by Ctrl-C in a terminal.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

[[noreturn]] void blockForever() {
  for (;;) std::this_thread::sleep_for(24h);
}

}  // namespace

int main(int argc, char** argv) {
  // A stop signal must never cut a clean off in the middle: it is blocked
  // here, before any thread starts, so that every thread inherits the mask,
  // and taken by one thread of its own once the server runs. Programs we
  // start get an empty mask.
  const sigset_t stops = stopSignals();
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  sorvo::server::host::limitAllocatorCaches();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() >= 5 && a.starts_with("-psn_")) continue;  // added by the system when opened from the Finder
    args.push_back(std::move(a));
  }

  bool browser = false, serve = false, version = false, autoscan = false, allowRoot = false;
  std::string home, os(sorvo::clean::osName(sorvo::clean::hostOS()));
  int64_t port = 0, updated = 0;
  sorvo::flags::Set set("sorvo");
  set.Bool("browser", &browser, "앱 창 대신 기본 브라우저로 화면을 엽니다");
  set.Bool("serve", &serve, "화면 주소만 보여 주고 기다립니다(개발용)");
  set.String("home", &home, "이 폴더를 홈 폴더로 보고 검사합니다(개발·시험용 가짜 홈 폴더)");
  set.Int("port", &port, "화면 주소의 포트(0이면 비어 있는 아무 포트)");
  set.Bool("version", &version, "버전을 보여 줍니다");
  set.Bool("autoscan", &autoscan, "화면이 열리면 바로 검사합니다([다시 시작]으로 열렸을 때)");
  set.String("os", &os, "검사 규칙(darwin, windows, linux). 다른 운영체제는 -home 가짜 폴더로만(화면 개발용)");
  set.Int("updated", &updated, "자동 업데이트로 새로 실행됨: 이 번호의 예전 Sorvo가 끝나기를 기다림(Windows)");
  set.Bool("allow-root", &allowRoot, "root로도 실제 홈 폴더를 검사합니다: root의 홈(/root)만 정리합니다(Linux)");
  auto parsed = set.Parse(args);
  // Sorvo takes no arguments besides its options: one would end the option
  // list, and every option after it would be dropped without a word.
  if (parsed.outcome == sorvo::flags::Set::Outcome::Parsed && !parsed.rest.empty()) {
    parsed.outcome = sorvo::flags::Set::Outcome::Error;
    parsed.message = "unexpected argument: " + parsed.rest.front();
  }
  if (parsed.outcome == sorvo::flags::Set::Outcome::Parsed && !home.empty() && isFileSystemRoot(home)) {
    parsed.outcome = sorvo::flags::Set::Outcome::Error;
    parsed.message = "invalid value \"" + home + "\" for flag -home: the root of the file system is no fake home folder";
  }
  if (parsed.outcome != sorvo::flags::Set::Outcome::Parsed) {
    if (!parsed.message.empty()) std::fprintf(stderr, "%s\n", parsed.message.c_str());
    std::fputs(set.Usage().c_str(), stderr);
    if (!hasNativeWindow())
      std::fputs("이 운영체제에는 앱 창이 없어 화면을 기본 브라우저(xdg-open)로 엽니다. 여는 프로그램이 없으면 주소만 보여 "
                 "주고 기다립니다.\n",
                 stderr);
    return parsed.outcome == sorvo::flags::Set::Outcome::Help ? 0 : 2;
  }

  sorvo::i18n::Init();
  if (version) {
    std::printf("Sorvo %s\n", kVersion);
    return 0;
  }

  // Root may remove what no user could; cleaning a real home as root
  // takes a deliberate choice.
  const bool realLinux = home.empty() && sorvo::clean::parseOS(os) == sorvo::clean::OS::Linux &&
                         sorvo::clean::hostOS() == sorvo::clean::OS::Linux;
  if (realLinux && ::geteuid() == 0 && !allowRoot)
    fail(sorvo::errors::New(T("root로는 실행하지 않습니다. root의 홈(/root)을 정리하려면 -allow-root를 붙이세요")));
  auto eng = sorvo::clean::NewFor(home, sorvo::clean::parseOS(os));
  if (!eng) fail(eng.error());
  sorvo::i18n::SetOS(sorvo::clean::osName((*eng)->Env.OS));

  auto created = sorvo::server::Server::New(*eng, kVersion);
  if (!created) fail(created.error());
  sorvo::server::Server& srv = **created;
  srv.AutoScan = autoscan;

  // The update check runs once, in the background; with a fake home only
  // when the check endpoint is overridden for testing.
  std::jthread checking;
  if (home.empty() || !sorvo::update::processEnv("SORVO_UPDATE_URL").empty()) {
    srv.Update = sorvo::update::Updater::New(kVersion);
    checking = std::jthread([updater = srv.Update] {
      // On a thread of its own an exception would end the program; a check
      // that throws has found nothing newer.
      try {
        updater->Check();
      } catch (...) {
      }
    });
  }

  // Without a native window the browser is the window.
  browser = browser || !hasNativeWindow();
  const bool windowMode = !serve && !browser;
  if (windowMode) {
    srv.Quit = [] { sorvo::window::Quit(); };
  } else {
    srv.Quit = [] {
      std::fflush(nullptr);
      std::_Exit(0);
    };
  }

  if (browser && !serve) srv.Heartbeat = true;

  if (home.empty() && !bundlePath().empty()) {
    srv.Restart = []() -> Error {
      SORVO_TRY(relaunch());
      std::thread([] {
        std::this_thread::sleep_for(300ms);
        sorvo::window::Quit();
      }).detach();
      return {};
    };
  }

  // A stop signal ends the program as a quit from the page does: the running
  // clean or removal finishes first, and nothing starts after it. The thread
  // lives as long as the process and is never joined.
  std::thread([&srv, stops] {
    int sig = 0;
    while (::sigwait(&stops, &sig) != 0) {
    }
    srv.QuitWhenFree();
  }).detach();

  if (Error err = srv.Listen(port)) fail(err);
  std::jthread serving([&srv] {
    if (Error err = srv.Serve()) fail(err);
  });

  const std::string url = srv.URL();
  auto announce = [&] {
    std::printf("%s %s\n", T("Sorvo 화면 주소:").c_str(), url.c_str());
    if (!home.empty()) std::printf("%s %s\n", T("가짜 홈 폴더로 검사합니다:").c_str(), home.c_str());
    std::fflush(stdout);
  };
  std::jthread watchdog;
  if (!windowMode) {
    announce();
    if (serve) blockForever();
    if (!openBrowser(url)) {
      // Nobody will open the page for the user: the address is all there
      // is, so the process keeps serving rather than wait for a page.
      std::printf("%s\n", T("브라우저를 여는 프로그램(xdg-open)이 없습니다. 위 주소를 브라우저에서 여세요.").c_str());
      std::fflush(stdout);
      blockForever();
    }
    watchdog = std::jthread([&srv](std::stop_token stop) {
      while (!stop.stop_requested()) {
        std::this_thread::sleep_for(1s);
        if (srv.Idle(5s, 900s)) {
          std::fflush(nullptr);
          std::_Exit(0);
        }
      }
    });
    blockForever();
  }

  if (const char* debug = std::getenv("SORVO_DEBUG"); debug && *debug)
    std::fprintf(stderr, "Sorvo 화면 주소: %s\n", url.c_str());
  sorvo::window::Options opts;
  opts.URL = url;
  opts.Title = "Sorvo";
  opts.Version = kVersion;
  opts.Width = 980;
  opts.Height = 720;
  opts.MinWidth = 720;
  opts.MinHeight = 560;
  opts.Icon = sorvo::icon::PNG(256);
  opts.OnFail = [url] { (void)openBrowser(url); };
  if (Error err = sorvo::window::Run(opts); !err) {
    // The window closed: end here, with the server's threads still serving.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  std::printf("%s %s\n", T("Sorvo 화면 주소:").c_str(), url.c_str());
  std::fflush(stdout);
  (void)openBrowser(url);
  blockForever();
}
