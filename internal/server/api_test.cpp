// The API as the page meets it: the real sorvo binary on a fake home,
// driven over real HTTP on 127.0.0.1.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/clean/platform.h"
#include "internal/clean/test_support.h"
#include "internal/server/test_http.h"
#include "internal/update/test_servers.h"
#include "tools/demohome_linux.h"
#include "tools/demohome_windows.h"
#include "tools/sized_file.h"

namespace sorvo::server {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using clean::testing::slurp;
using testing::rawReplies;
using testing::rawRequest;
using testing::Reply;

// Runs a demo-home generator on dir; "" when it succeeded, else what failed.
std::string runGenerator(const std::string& tool, const std::string& dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(tool.c_str(), tool.c_str(), dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st = 0;
  if (pid < 0 || ::waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return tool + " failed";
  return "";
}

// A running `sorvo -serve` on a fresh fake home: a generated demo Linux home,
// a generated fake Windows drive ("windows", "windows-admin" to seed an
// administrator, "windows-bare" for an empty one), a generated macOS home
// ("darwin-demo"), or an empty folder for another system.
class Sorvo {
 public:
  explicit Sorvo(std::vector<std::string> extra = {}, std::string lang = "ko", std::string os = "linux",
                 std::map<std::string, std::string> env = {}) {
    home_ = std::filesystem::temp_directory_path() / ("sorvo-api-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(counter_++));
    std::filesystem::create_directories(home_);
    if (os == "linux") buildError = demo::buildLinuxHome(home_.string(), demo::HomeSize::Small);
    if (os == "darwin-demo") {
      buildError = runGenerator(SORVO_DEMOHOME_MAC, home_.string());
      os = "darwin";
    }
    if (os.starts_with("windows")) {
      // "windows-bare" is the fake drive without anything on it, not even a seed.
      if (os != "windows-bare") buildError = demo::buildWindowsHome(home_.string(), os == "windows-admin");
      os = "windows";
    }
    std::vector<std::string> args = {SORVO_BINARY, "-port", "0", "-os", os, "-home", home_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("SORVO_LANG", lang.c_str(), 1);
      ::setenv("PATH", "/nonexistent", 1);  // no browser opens during tests
      // A shell may have started the tests with Ctrl-C ignored; the program
      // keeps what it inherits, the tests want its own handling.
      ::signal(SIGINT, SIG_DFL);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = ::fdopen(out[0], "r");
    char line[4096];
    if (!std::fgets(line, sizeof line, out_)) return;
    firstLine = line;
    std::smatch m;
    static const std::regex url(R"(http://127\.0\.0\.1:(\d+)/#([0-9a-f]{48}))");
    if (std::regex_search(firstLine, m, url)) {
      port = std::stoi(m[1]);
      token = m[2];
    }
  }
  ~Sorvo() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  // The next line the process printed ("" at its end).
  std::string nextLine() const {
    char line[4096];
    return out_ && std::fgets(line, sizeof line, out_) ? line : "";
  }

  Reply get(const std::string& path, const std::string& headers = "") const {
    return rawRequest(port, "GET " + path + " HTTP/1.1\r\nHost: " + host() + "\r\n" + headers + "Connection: close\r\n\r\n");
  }
  Reply api(const std::string& method, const std::string& path, const std::string& body = "",
            const std::string& headers = "") const {
    return rawRequest(port, method + " " + path + " HTTP/1.1\r\nHost: " + host() + "\r\nX-Sorvo-Token: " + token +
                                "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
  }
  json state() const { return json::parse(api("GET", "/api/state").body); }

  // Polls the state until its phase is want (or a few seconds pass).
  json waitPhase(const std::string& want) const {
    json s;
    for (int i = 0; i < 250; ++i) {
      s = state();
      if (s["phase"] == want) break;
      std::this_thread::sleep_for(20ms);
    }
    return s;
  }

  // The exit status once the process ends within the limit, else -1.
  int waitExit(std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

  void signal(int sig) const { ::kill(pid_, sig); }

  // Posts body to path and parses the JSON answer (null when it is none).
  json post(const std::string& path, const std::string& body = "") const {
    return json::parse(api("POST", path, body).body, nullptr, false);
  }
  std::string home(const std::string& rel = "") const { return rel.empty() ? home_.string() : (home_ / rel).string(); }

  int port = 0;
  std::string token, firstLine, buildError;

 private:
  static inline int counter_ = 0;
  std::filesystem::path home_;
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool exited_ = false;
};

// Runs the binary to its end; (exit status, standard output + error).
std::pair<int, std::string> runToEnd(const std::string& args, const std::string& env = "") {
  std::string cmd = env + " " SORVO_BINARY " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

void expectSecurityHeaders(const Reply& r, const std::string& what) {
  EXPECT_EQ(r.header("x-content-type-options"), "nosniff") << what;
  EXPECT_EQ(r.header("referrer-policy"), "no-referrer") << what;
  EXPECT_EQ(r.header("cache-control"), "no-store") << what;
  EXPECT_EQ(r.header("content-security-policy"),
            "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; font-src 'self'; "
            "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'")
      << what;
}

TEST(CommandLine, ExitStatusesAndMessages) {
  auto [st, out] = runToEnd("-version");
  EXPECT_EQ(st, 0);
  EXPECT_EQ(out, "Sorvo 2.1.3\n");
  std::tie(st, out) = runToEnd("-psn_0_12345 -version");
  EXPECT_EQ(st, 0);
  EXPECT_EQ(out, "Sorvo 2.1.3\n");
  std::tie(st, out) = runToEnd("-psn");
  EXPECT_EQ(st, 2);
  EXPECT_NE(out.find("-autoscan"), std::string::npos);
  std::tie(st, out) = runToEnd("-port abc");
  EXPECT_EQ(st, 2);
  // A stray argument ends the options; those after it would go unseen.
  for (const char* args : {"serve", "-version extra", "-serve extra -port 5", "-version -- -serve"}) {
    std::tie(st, out) = runToEnd(args);
    EXPECT_EQ(st, 2) << args;
    EXPECT_NE(out.find("unexpected argument: "), std::string::npos) << args << ": " << out;
    EXPECT_NE(out.find("Usage of"), std::string::npos) << args;
  }
  std::tie(st, out) = runToEnd("-h");
  EXPECT_EQ(st, 0);
  EXPECT_NE(out.find("Usage of"), std::string::npos);
  std::tie(st, out) = runToEnd("-os windows -serve", "SORVO_LANG=ko");
  EXPECT_EQ(st, 1);
  EXPECT_EQ(out, "Sorvo 오류: 가짜 Windows는 -home 폴더가 필요합니다\n");
  if (::geteuid() == 0 && clean::hostOS() == clean::OS::Linux) {
    // The real home as root takes -allow-root, whether linux is named or
    // is the host's default.
    for (const char* args : {"-os linux -serve", "-serve"}) {
      std::tie(st, out) = runToEnd(args, "SORVO_LANG=en");
      EXPECT_EQ(st, 1) << args;
      EXPECT_EQ(out, "Sorvo error: Sorvo does not run as root. To clean root's home (/root), add -allow-root\n")
          << args;
    }
  }
  // Another system's rules never run on this one's real home.
  const std::string other = clean::hostOS() == clean::OS::Linux ? "macOS" : "Linux";
  std::tie(st, out) = runToEnd(std::string("-serve -os ") + (other == "Linux" ? "linux" : "darwin"), "SORVO_LANG=ko");
  EXPECT_EQ(st, 1);
  EXPECT_EQ(out, "Sorvo 오류: " + other + " 규칙으로 실제 홈 폴더를 검사하는 것은 " + other +
                     "에서만 됩니다(다른 운영체제는 -home 가짜 폴더로)\n");
  // The root as a fake home would have the fake rules clean the real
  // system, whatever spelling or link names it.
  const std::string rootLink = (std::filesystem::temp_directory_path() / ("sorvo-root-" + std::to_string(::getpid()))).string();
  std::filesystem::remove(rootLink);
  std::filesystem::create_directory_symlink("/", rootLink);
  for (const std::string& root : {std::string("/"), std::string("//"), std::string("/."), rootLink}) {
    for (const char* os : {"linux", "windows", "darwin"}) {
      std::tie(st, out) = runToEnd("-serve -os " + std::string(os) + " -home " + root, "SORVO_LANG=ko timeout 5");
      EXPECT_EQ(st, 2) << root << " " << os << ": " << out;
      EXPECT_NE(out.find("invalid value \"" + root + "\" for flag -home"), std::string::npos) << root << ": " << out;
    }
  }
  std::filesystem::remove(rootLink);
  std::tie(st, out) = runToEnd("-h");
  EXPECT_NE(out.find("xdg-open"), std::string::npos) << "the help says the page opens in the browser";
  // Ports that do not fit are refused, never cut down to one that does.
  const std::string home = std::filesystem::temp_directory_path().string();
  for (const char* port : {"65536", "-1", "4294967296", "4294967376"}) {
    std::tie(st, out) = runToEnd("-serve -os linux -home " + home + " -port " + port, "SORVO_LANG=ko timeout 5");
    EXPECT_EQ(st, 1) << port << ": " << out;
    EXPECT_TRUE(out.starts_with("Sorvo 오류: ")) << port << ": " << out;
  }
}

// Starts exe -serve on the real home with stdout on a pipe; the pid and the
// first line it printed.
std::pair<pid_t, std::string> startServing(const std::string& exe) {
  int out[2];
  if (::pipe(out) != 0) return {-1, ""};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("SORVO_LANG", "ko", 1);
    ::execl(exe.c_str(), exe.c_str(), "-serve", "-port", "0", "-allow-root", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* f = ::fdopen(out[0], "r");
  char line[4096] = "";
  if (!std::fgets(line, sizeof line, f)) line[0] = 0;
  std::fclose(f);
  return {pid, line};
}

TEST(Restart, OfferedOnlyWhenRunFromAnAppBundle) {
  const auto root = std::filesystem::temp_directory_path() / ("sorvo-bundle-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  auto place = [&](const std::string& rel) {
    std::filesystem::create_directories((root / rel).parent_path());
    std::filesystem::create_hard_link(SORVO_BINARY, root / rel);
    return (root / rel).string();
  };
  struct Case {
    std::string exe;
    bool canRestart;
  } cases[] = {
      {place("Sorvo.app/Contents/MacOS/sorvo"), true},
      {place("Sorvo/Contents/MacOS/sorvo"), false},
      {place("Sorvo2.app/Contents/Tools/sorvo"), false},
      {SORVO_BINARY, false},
  };
  // A link is judged by what it leads to.
  std::filesystem::create_symlink(root / "Sorvo.app/Contents/MacOS/sorvo", root / "linked");
  std::filesystem::create_directories(root / "Link.app/Contents/MacOS");
  std::filesystem::create_symlink(SORVO_BINARY, root / "Link.app/Contents/MacOS/sorvo");
  const Case links[] = {{(root / "linked").string(), true}, {(root / "Link.app/Contents/MacOS/sorvo").string(), false}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(links), std::end(links));
  for (const Case& c : all) {
    auto [pid, line] = startServing(c.exe);
    std::smatch m;
    static const std::regex url(R"(http://127\.0\.0\.1:(\d+)/#([0-9a-f]{48}))");
    if (std::regex_search(line, m, url)) {
      const std::string host = "127.0.0.1:" + m[1].str();
      Reply r = rawRequest(std::stoi(m[1]), "GET /api/state HTTP/1.1\r\nHost: " + host + "\r\nX-Sorvo-Token: " +
                                                m[2].str() + "\r\nConnection: close\r\n\r\n");
      EXPECT_EQ(json::parse(r.body, nullptr, false)["canRestart"], c.canRestart) << c.exe;
    } else {
      ADD_FAILURE() << c.exe << ": " << line;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::filesystem::remove_all(root);
}

TEST(Serve, QuitAnswersThenEndsWithStatusZero) {
  Sorvo s({"-serve"});
  Reply r = s.api("POST", "/api/quit");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  EXPECT_EQ(s.waitExit(5s), 0);
}

TEST(Serve, PrintsTheAddressAndTheFakeHome) {
  Sorvo s({"-serve"});
  ASSERT_GT(s.port, 0) << s.firstLine;
  EXPECT_EQ(s.firstLine, "Sorvo 화면 주소: http://127.0.0.1:" + std::to_string(s.port) + "/#" + s.token + "\n");
}

TEST(Serve, HostMustNameThisServerEvenForPageFiles) {
  Sorvo s({"-serve"});
  const std::string port = std::to_string(s.port);
  for (const std::string& host : std::vector<std::string>{"evil.com:" + port, "127.0.0.1", "0.0.0.0:" + port,
                                                         "localhost.:" + port, "localhost"}) {
    Reply r = rawRequest(s.port, "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r.status, 403) << host;
    EXPECT_EQ(r.body, "forbidden\n") << host;
    expectSecurityHeaders(r, host);
  }
  Reply local = rawRequest(s.port, "GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(local.status, 200);
}

TEST(Serve, PageFilesCarryTheirTypesAndTheSecurityHeaders) {
  Sorvo s({"-serve"});
  struct Case {
    std::string path, type;
  } cases[] = {{"/", "text/html; charset=utf-8"},
               {"/app.js", "text/javascript; charset=utf-8"},
               {"/util.js", "text/javascript; charset=utf-8"},
               {"/app.css", "text/css; charset=utf-8"},
               {"/logo.svg", "image/svg+xml"},
               {"/fonts/Pretendard.woff2", "font/woff2"}};
  for (const Case& c : cases) {
    Reply r = s.get(c.path);
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.header("content-type"), c.type) << c.path;
    EXPECT_FALSE(r.body.empty()) << c.path;
    expectSecurityHeaders(r, c.path);
  }
  Reply missing = s.get("/nope.js");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found\n");
  expectSecurityHeaders(missing, "404");
  Reply post = rawRequest(s.port, "POST / HTTP/1.1\r\nHost: " + s.host() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.body, "method\n");
  Reply icon = s.get("/appicon?id=x");
  EXPECT_EQ(icon.status, 404);
}

TEST(Serve, EveryAPICallNeedsTheTokenAndAnOriginOfThisServer) {
  Sorvo s({"-serve"});
  const std::string base = "GET /api/ping HTTP/1.1\r\nHost: " + s.host() + "\r\n";
  struct Case {
    std::string headers;
    int status;
  } cases[] = {
      {"", 403},
      {"X-Sorvo-Token: " + s.token.substr(1) + "\r\n", 403},
      {"X-Sorvo-Token: " + s.token + "0\r\n", 403},
      {"X-Sorvo-Token: " + std::string(48, 'a') + "\r\n", 403},
      {"X-Sorvo-Token: " + s.token + "\r\nOrigin: null\r\n", 403},
      {"X-Sorvo-Token: " + s.token + "\r\nOrigin: http://evil.com\r\n", 403},
      {"X-Sorvo-Token: " + s.token + "\r\nOrigin: https://" + s.host() + "\r\n", 403},
      {"X-Sorvo-Token: " + s.token + "\r\n", 200},
      {"X-Sorvo-Token: " + s.token + "\r\nOrigin: http://" + s.host() + "\r\n", 200},
  };
  for (const Case& c : cases) {
    Reply r = rawRequest(s.port, base + c.headers + "Connection: close\r\n\r\n");
    EXPECT_EQ(r.status, c.status) << c.headers;
    expectSecurityHeaders(r, c.headers);
    if (c.status == 403) {
      EXPECT_EQ(r.body, "forbidden\n");
    }
  }
  Reply ok = s.api("GET", "/api/ping");
  EXPECT_EQ(ok.body, "{\"ok\":true}\n");
  EXPECT_EQ(ok.header("content-type"), "application/json; charset=utf-8");
}

// A JSON body of exactly size bytes: head, a string member of filler, "}".
std::string bodyOf(size_t size, const std::string& head) {
  const std::string start = head + ",\"pad\":\"", end = "\"}";
  return start + std::string(size - start.size() - end.size(), 'x') + end;
}

TEST(Serve, MethodsBodiesAndUnknownPaths) {
  Sorvo s({"-serve"});
  const std::string huge(1 << 21, 'x');  // over every limit
  struct Case {
    std::string method, path, body;
    int status;
    std::string text;
  } cases[] = {
      {"GET", "/api/scan", "", 405, "method\n"},
      {"GET", "/api/clean", "", 405, "method\n"},
      {"POST", "/api/nothing", "", 404, "404 page not found\n"},
      {"GET", "/api/nothing", "", 405, "method\n"},
      {"DELETE", "/api/nothing", "", 405, "method\n"},
      {"POST", "/api/clean", "{", 400, "bad request\n"},
      {"POST", "/api/clean", "[1]", 400, "bad request\n"},
      {"POST", "/api/clean", "{\"report\":\"1\"}", 400, "bad request\n"},
      {"POST", "/api/clean", "{\"report\":1,\"ids\":[1]}", 400, "bad request\n"},
      {"POST", "/api/clean", "{\"report\":1.5}", 400, "bad request\n"},
      {"POST", "/api/clean", "{\"report\":9223372036854775808}", 400, "bad request\n"},
      {"POST", "/api/clean", "{\"report\":18446744073709551615}", 400, "bad request\n"},
      {"POST", "/api/clean", "{\"report\":1,\"ids\":[\"" + std::string(1 << 20, 'x') + "\"]}", 400, "bad request\n"},
      {"POST", "/api/clean", "{\"report\":1,\"ids\":[]}", 409, "busy\n"},
      {"POST", "/api/clean", bodyOf(1 << 20, "{\"report\":1"), 409, "busy\n"},
      {"POST", "/api/clean", bodyOf((1 << 20) + 1, "{\"report\":1"), 400, "bad request\n"},
      {"POST", "/api/open", bodyOf(65536, "{\"what\":\"nope\""), 400, "unknown\n"},
      {"POST", "/api/open", bodyOf(65537, "{\"what\":\"nope\""), 400, "bad request\n"},
      {"POST", "/api/reveal", bodyOf(65536, "{\"path\":\"/etc/passwd\""), 404, "unknown path\n"},
      {"POST", "/api/reveal", bodyOf(65537, "{\"path\":\"/etc/passwd\""), 400, "bad request\n"},
      {"POST", "/api/startup/toggle", bodyOf(65536, "{\"report\":1"), 409, "busy\n"},
      {"POST", "/api/startup/toggle", bodyOf(65537, "{\"report\":1"), 400, "bad request\n"},
      // A body the server does not read, however long, changes nothing.
      {"POST", "/api/ping", huge, 200, "{\"ok\":true}\n"},
      {"POST", "/api/nothing", huge, 404, "404 page not found\n"},
      {"POST", "/", huge, 405, "method\n"},
      // Methods outside the usual few are routed like any other.
      {"TRACE", "/api/ping", "", 200, "{\"ok\":true}\n"},
      {"TRACE", "/api/nothing", "", 405, "method\n"},
      {"TRACE", "/api/scan", "", 405, "method\n"},
      {"TRACE", "/", "", 405, "method\n"},
      {"POST", "/api/reveal", "{\"path\":\"/etc/passwd\"}", 404, "unknown path\n"},
      {"POST", "/api/open", "{\"what\":\"fda\"}", 400, "unknown\n"},
      {"POST", "/api/restart", "", 501, "not supported\n"},
      {"POST", "/api/update/install", "", 400, "no update\n"},
  };
  for (const Case& c : cases) {
    Reply r = s.api(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 40);
    EXPECT_EQ(r.body, c.text) << c.method << " " << c.path;
    expectSecurityHeaders(r, c.path);
  }
  for (const std::string& body : {std::string(), huge}) {
    Reply r = s.api("POST", "/api/ping", body, "Origin: null\r\n");
    EXPECT_EQ(r.status, 403) << body.size();
    EXPECT_EQ(r.body, "forbidden\n") << body.size();
  }
  // Answers are whole whatever range is asked for.
  const std::string page = s.get("/").body;
  for (const char* range : {"bytes=0-3", "bytes=-3", "bytes=100-200", "bytes=5-1", "bytes=0-1,3-4"}) {
    const std::string header = std::string("Range: ") + range + "\r\n";
    Reply ping = s.api("GET", "/api/ping", "", header);
    EXPECT_EQ(ping.status, 200) << range;
    EXPECT_EQ(ping.body, "{\"ok\":true}\n") << range;
    Reply index = s.get("/", header);
    EXPECT_EQ(index.status, 200) << range;
    EXPECT_TRUE(index.body == page) << range << ": " << index.body.size() << " bytes";
  }
  json update = json::parse(s.api("GET", "/api/update").body);
  EXPECT_EQ(update["update"]["checked"], true);
  EXPECT_EQ(update["update"]["available"], false);
  EXPECT_EQ(update["progress"]["stage"], "");
}

TEST(Serve, RequestsAreFramedAndRefusedAsHTTPSays) {
  Sorvo s({"-serve"});
  ASSERT_GT(s.port, 0) << s.firstLine;
  const std::string host = "Host: " + s.host() + "\r\n", token = "X-Sorvo-Token: " + s.token + "\r\n";
  const std::string end = "Connection: close\r\n\r\n";
  struct Case {
    std::string name, request;
    int status;
    std::string text;
  } cases[] = {
      // Without Content-Length or Transfer-Encoding a request has no body.
      {"bodiless POST", "POST /api/ping HTTP/1.1\r\n" + host + token + end, 200, "{\"ok\":true}\n"},
      {"bodiless PUT", "PUT /api/scan HTTP/1.1\r\n" + host + token + end, 405, "method\n"},
      {"bodiless POST of a body", "POST /api/clean HTTP/1.1\r\n" + host + token + end, 400, "bad request\n"},
      {"bodiless POST of a page", "POST / HTTP/1.1\r\n" + host + end, 405, "method\n"},
      {"chunked body", "POST /api/open HTTP/1.1\r\n" + host + token + "Transfer-Encoding: chunked\r\n" + end +
                           "f\r\n{\"what\":\"nope\"}\r\n0\r\n\r\n",
       400, "unknown\n"},
      // Methods HTTP does not define, lower-case spellings included, after
      // the same checks as any other request.
      {"unknown method", "FOO / HTTP/1.1\r\n" + host + end, 405, "method\n"},
      {"unknown method on the API", "FOO /api/ping HTTP/1.1\r\n" + host + token + end, 405, "method\n"},
      {"lower-case method", "get /api/ping HTTP/1.1\r\n" + host + token + end, 405, "method\n"},
      {"lower-case method without the token", "get /api/ping HTTP/1.1\r\n" + host + end, 403, "forbidden\n"},
      {"unknown method from another host", "FOO / HTTP/1.1\r\nHost: evil.com\r\n" + end, 403, "forbidden\n"},
      // RFC 9112: one Host only, no whitespace before a field's colon, and
      // Content-Length values that agree.
      {"two Host headers", "GET / HTTP/1.1\r\n" + host + host + end, 400, "bad request\n"},
      {"a second Host behind a space", "GET / HTTP/1.1\r\n" + host + "Host : evil.com\r\n" + end, 400,
       "bad request\n"},
      {"two lengths", "POST /api/ping HTTP/1.1\r\n" + host + token + "Content-Length: 2\r\nContent-Length: 3\r\n" +
                          end + "{}",
       400, "bad request\n"},
      // An empty Origin names no page of this server.
      {"empty Origin", "GET /api/ping HTTP/1.1\r\n" + host + token + "Origin:\r\n" + end, 403, "forbidden\n"},
      // An HTTP/1.1 request must name a host; an HTTP/1.0 one names none here.
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n" + end, 400, "bad request\n"},
      {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n" + end, 403, "forbidden\n"},
      // The whitespace around a field's value is no part of it.
      {"values with whitespace around", "GET /api/ping HTTP/1.1\r\nHost: \t" + s.host() + " \t\r\nX-Sorvo-Token: " +
                                            s.token + " \r\nOrigin: http://" + s.host() + "\t\r\n" + end,
       200, "{\"ok\":true}\n"},
      // A target in absolute form names the host in place of the Host field.
      {"absolute-form target", "GET http://" + s.host() + "/api/ping HTTP/1.1\r\nHost: evil.com\r\n" + token + end,
       200, "{\"ok\":true}\n"},
      {"absolute-form page", "GET HTTP://" + s.host() + " HTTP/1.1\r\n" + host + end, 200, s.get("/").body},
      {"absolute-form target in HTTP/1.0", "GET http://" + s.host() + "/api/ping HTTP/1.0\r\n" + token + end, 200,
       "{\"ok\":true}\n"},
      {"absolute-form target of another host", "GET http://evil.com:" + std::to_string(s.port) +
                                                   "/api/ping HTTP/1.1\r\n" + host + token + end,
       403, "forbidden\n"},
      // A body whose end cannot be told for sure is refused at once: a
      // coding other than chunked, chunked twice, or chunked in HTTP/1.0.
      {"gzip coding", "POST /api/ping HTTP/1.1\r\n" + host + token + "Transfer-Encoding: gzip\r\n" + end + "x", 400,
       "bad request\n"},
      {"identity coding", "POST /api/ping HTTP/1.1\r\n" + host + token + "Transfer-Encoding: identity\r\n" + end,
       400, "bad request\n"},
      {"chunked twice", "POST /api/ping HTTP/1.1\r\n" + host + token + "Transfer-Encoding: chunked\r\n" +
                            "Transfer-Encoding: chunked\r\n" + end + "0\r\n\r\n",
       400, "bad request\n"},
      {"chunked in HTTP/1.0", "POST /api/ping HTTP/1.0\r\n" + host + token + "Transfer-Encoding: chunked\r\n" + end +
                                  "0\r\n\r\n",
       400, "bad request\n"},
  };
  for (const Case& c : cases) {
    Reply r = rawRequest(s.port, c.request);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.text) << c.name;
    expectSecurityHeaders(r, c.name);
  }

  // Requests written at once are each answered, in order.
  std::string pipelined;
  std::vector<int> want;
  for (int i = 0; i < 300; ++i) {
    const bool ping = i % 3 != 2;
    pipelined += std::string(ping ? "GET /api/ping" : "GET /nope.js") + " HTTP/1.1\r\n" + host + token +
                 (i == 299 ? "Connection: close\r\n" : "") + "\r\n";
    want.push_back(ping ? 200 : 404);
  }
  std::vector<int> got;
  for (const Reply& r : rawReplies(s.port, pipelined)) got.push_back(r.status);
  EXPECT_EQ(got, want);

  // A length beside a coding may hide a request in the body: the request is
  // refused and nothing after it on the connection is read.
  std::vector<Reply> smuggled =
      rawReplies(s.port, "POST /api/ping HTTP/1.1\r\n" + host + token + "Content-Length: 5\r\n" +
                             "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /api/ping HTTP/1.1\r\n" + host + token + end);
  ASSERT_EQ(smuggled.size(), 1u);
  EXPECT_EQ(smuggled[0].status, 400);
  EXPECT_EQ(smuggled[0].body, "bad request\n");
  EXPECT_EQ(smuggled[0].header("connection"), "close");
  expectSecurityHeaders(smuggled[0], "length and coding");
}

TEST(Serve, AnswersWhileManyConnectionsAreHeldOpen) {
  Sorvo s({"-serve"});
  ASSERT_GT(s.port, 0) << s.firstLine;
  // Half send nothing; half start a request and add a header line every two
  // seconds without ever finishing it.
  std::vector<int> held;
  for (int i = 0; i < 200; ++i) {
    const int fd = testing::connectTo(s.port);
    ASSERT_GE(fd, 0) << i;
    held.push_back(fd);
    if (i % 2) testing::sendAll(fd, "GET / HTTP/1.1\r\nHost: " + s.host() + "\r\n");
  }
  std::atomic<bool> done = false;
  std::jthread trickle([&] {
    while (!done) {
      for (size_t i = 1; i < held.size(); i += 2) testing::sendAll(held[i], "X-Slow: 1\r\n");
      for (int t = 0; t < 20 && !done; ++t) std::this_thread::sleep_for(100ms);
    }
  });
  // A polling page still has its answers, and a client that connects anew
  // for each call too.
  for (int i = 0; i < 10; ++i) {
    Reply r = s.api("GET", i % 2 ? "/api/ping" : "/api/state");
    if (r.status != 200) {
      ADD_FAILURE() << "poll " << i << " got " << r.status;
      break;
    }
    std::this_thread::sleep_for(300ms);
  }
  done = true;
  trickle.join();
  for (int fd : held) ::close(fd);
}

TEST(Serve, ASecondInstanceOnThePortInUseFails) {
  Sorvo first({"-serve"});
  ASSERT_GT(first.port, 0) << first.firstLine;
  auto [st, out] = runToEnd("-serve -os linux -home " + first.home() + " -port " + std::to_string(first.port),
                            "SORVO_LANG=ko timeout 10");
  EXPECT_EQ(st, 1) << out;
  EXPECT_TRUE(out.starts_with("Sorvo 오류: ")) << out;
  EXPECT_EQ(first.api("GET", "/api/ping").status, 200);
}

// A stand-in for xdg-open that hands its work to a long-lived child, as
// xdg-open does with a browser. Each call appends a line: the child's pid,
// where the opener's output goes, its session, its own pid and its
// arguments; it then exits with the status last set.
class FakeOpener {
 public:
  struct Call {
    pid_t child = 0, session = 0, self = 0;
    std::string output, args;
  };

  FakeOpener() {
    dir_ = std::filesystem::temp_directory_path() / ("sorvo-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string calls = (dir_ / "calls").string(), status = (dir_ / "status").string();
    std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nsleep 60 &\n"
                                     << "echo \"$! $(readlink /proc/$$/fd/1) $(cut -d' ' -f6 /proc/$$/stat) $$ $*\""
                                     << " >> '" << calls << "'\nexit $(cat '" << status << "')\n";
    std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
    exitWith(0);
  }
  ~FakeOpener() {
    for (const Call& c : calls())
      if (c.child > 0) ::kill(c.child, SIGKILL);
    std::filesystem::remove_all(dir_);
  }

  // A PATH on which this is the opener.
  std::string path() const { return dir_.string() + ":/usr/bin:/bin"; }
  void exitWith(int status) { std::ofstream(dir_ / "status") << status << "\n"; }

  std::vector<Call> calls() const {
    std::vector<Call> out;
    std::istringstream lines(slurp((dir_ / "calls").string()));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      Call c;
      fields >> c.child >> c.output >> c.session >> c.self;
      std::getline(fields >> std::ws, c.args);
      out.push_back(c);
    }
    return out;
  }

 private:
  std::filesystem::path dir_;
};

TEST(Opener, StartsDetachedIsJudgedByItsExitAndNeverEndsWhatItLaunched) {
  FakeOpener opener;
  Sorvo s({"-serve"}, "ko", "linux", {{"PATH", opener.path()}});
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  // The opener's child keeps running with the opener's output: the answer
  // comes with the opener's exit all the same.
  Reply site = s.api("POST", "/api/open", "{\"what\":\"site\"}");
  EXPECT_EQ(site.status, 200);
  EXPECT_EQ(site.body, "{\"ok\":true}\n");
  std::string reported;
  const json startup = s.post("/api/startup");
  for (const json& it : startup["items"])
    if (it["exists"] == true) {
      reported = it["path"];
      break;
    }
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(s.api("POST", "/api/reveal", json{{"path", reported}}.dump()).status, 200);
  opener.exitWith(4);
  Reply failed = s.api("POST", "/api/open", "{\"what\":\"trash\"}");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "open failed\n");

  // Browser mode hands the page's address to the same opener.
  opener.exitWith(0);
  Sorvo browser({"-browser"}, "ko", "linux", {{"PATH", opener.path()}});
  ASSERT_GT(browser.port, 0) << browser.firstLine;
  for (int i = 0; i < 250 && opener.calls().size() < 4; ++i) std::this_thread::sleep_for(20ms);

  const std::vector<FakeOpener::Call> calls = opener.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].args, "https://sorvo.app/?from=sorvo");
  EXPECT_EQ(calls[1].args, std::filesystem::path(reported).parent_path().string());
  EXPECT_EQ(calls[2].args, s.home(".local/share/Trash/files"));
  EXPECT_EQ(calls[3].args, "http://" + browser.host() + "/#" + browser.token);
  for (const FakeOpener::Call& c : calls) {
    EXPECT_EQ(c.output, "/dev/null") << c.args;
    EXPECT_EQ(c.session, c.self) << c.args << ": not in a session of its own";
    EXPECT_EQ(::kill(c.child, 0), 0) << c.args << ": what it launched was ended";
  }
}

// Every target path of a junk report.
std::multiset<std::string> pathsOf(const json& report) {
  std::multiset<std::string> paths;
  for (const json& c : report["categories"])
    for (const json& it : c["items"])
      for (const json& t : it["paths"]) paths.insert(t["path"].get<std::string>());
  return paths;
}

TEST(Serve, ScanReadyCleanDoneAndStaleReports) {
  Sorvo s({"-serve", "-autoscan"});
  json st = s.state();
  EXPECT_EQ(st["phase"], "idle");
  EXPECT_FALSE(st.contains("report"));
  EXPECT_EQ(st["autoScan"], true);
  EXPECT_EQ(st["os"], "linux");
  EXPECT_EQ(st["version"], "2.1.3");
  EXPECT_EQ(st["canRestart"], false);
  EXPECT_EQ(st["heartbeat"], false);
  EXPECT_TRUE(st["rules"].is_array());

  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  st = s.waitPhase("ready");
  ASSERT_EQ(st["phase"], "ready");
  EXPECT_EQ(st["autoScan"], false);
  const int64_t first = st["report"]["id"];
  const std::string added = s.home(".cache/added-between-scans");
  EXPECT_EQ(pathsOf(st["report"]).count(added), 0u);

  // A new scan replaces the report: from its start the old one is no longer
  // served, and the new one tells what is on disk now.
  std::filesystem::create_directories(added);
  std::ofstream(added + "/data.bin") << std::string(5000, 'x');
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  EXPECT_FALSE(s.state().contains("report"));
  st = s.waitPhase("ready");
  const int64_t second = st["report"]["id"];
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(pathsOf(st["report"]).count(added), 1u);
  Reply stale = s.api("POST", "/api/clean", "{\"report\":" + std::to_string(first) + ",\"ids\":[]}");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body, "stale report\n");

  ASSERT_EQ(s.api("POST", "/api/clean", "{\"report\":" + std::to_string(second) + ",\"ids\":[]}").status, 200);
  st = s.waitPhase("done");
  ASSERT_EQ(st["phase"], "done");
  EXPECT_TRUE(st.contains("result"));
  EXPECT_TRUE(st["result"]["cats"].is_array());
  Reply again = s.api("POST", "/api/clean", "{\"report\":" + std::to_string(second) + ",\"ids\":[]}");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body, "busy\n");
}

// A stop signal during a clean lets the clean finish, then ends the program
// with status 0, as a quit from the page does.
TEST(Serve, AStopSignalDuringACleanEndsTheProgramOnceTheCleanHasFinished) {
  for (int sig : {SIGTERM, SIGINT}) {
    Sorvo s({"-serve"});
    ASSERT_GT(s.port, 0) << s.firstLine;
    // Many small files make the clean last long enough to be interrupted.
    const std::string many = s.home(".cache/many-files");
    for (int d = 0; d < 40; ++d) {
      const std::string dir = many + "/" + std::to_string(d);
      std::filesystem::create_directories(dir);
      for (int f = 0; f < 500; ++f) std::ofstream(dir + "/" + std::to_string(f)) << "x";
    }
    ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
    const json report = s.waitPhase("ready")["report"];
    json ids = json::array();
    for (const json& c : report["categories"])
      for (const json& it : c["items"])
        for (const json& t : it["paths"])
          if (t["path"] == many) ids.push_back(it["id"]);
    ASSERT_EQ(ids.size(), 1u) << report.dump();
    const json clean{{"report", report["id"]}, {"ids", ids}};
    ASSERT_EQ(s.api("POST", "/api/clean", clean.dump()).status, 200);
    s.signal(sig);
    EXPECT_EQ(s.waitExit(60s), 0) << sig;
    size_t left = 0;
    if (std::filesystem::exists(many))
      for (auto it = std::filesystem::recursive_directory_iterator(many); it != std::filesystem::recursive_directory_iterator(); ++it) ++left;
    EXPECT_EQ(left, 0u) << sig << ": the clean was cut off";
  }
}

// Every entry below root with its size, as "relative path:size".
std::vector<std::string> treeOf(const std::filesystem::path& root) {
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    entries.push_back(std::filesystem::relative(e.path(), root).string() + ":" +
                      (e.is_regular_file() ? std::to_string(e.file_size()) : "-"));
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(Serve, ScansAFakeMacHomeThroughTheMacAdapter) {
  Sorvo s({"-serve"}, "ko", "darwin");
  ASSERT_GT(s.port, 0) << s.firstLine;
  auto put = [&](const std::string& rel, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(s.home(rel)).parent_path());
    std::ofstream(s.home(rel)) << text;
  };
  put("Applications/Notes.app/Contents/Info.plist",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
      "<key>CFBundleIdentifier</key><string>com.example.notes</string></dict></plist>\n");
  put("Library/Caches/com.example.notes/cache.db", std::string(4096, 'c'));
  put("Library/LaunchAgents/com.example.sync.plist", "<plist version=\"1.0\"><dict/></plist>\n");
  put(".Trash/old.txt", "old");
  const auto before = treeOf(s.home());

  json st = s.state();
  EXPECT_EQ(st["os"], "darwin");
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  st = s.waitPhase("ready");
  ASSERT_EQ(st["phase"], "ready") << st.dump();
  // Fake mode answers Full Disk Access itself, whatever this machine allows.
  EXPECT_EQ(st["report"]["fullDisk"], true);
  EXPECT_TRUE(st["report"]["categories"].is_array()) << st["report"].dump();
  EXPECT_EQ(treeOf(s.home()), before);  // a scan changes nothing
}

TEST(Serve, TranslationTableInKoreanAndEnglish) {
  Sorvo ko({"-serve"});
  Reply r = ko.api("GET", "/api/i18n");
  EXPECT_EQ(r.body, "{\"lang\":\"ko\",\"os\":\"linux\",\"dict\":{}}");
  EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");

  Sorvo en({"-serve"}, "en");
  EXPECT_EQ(en.firstLine.rfind("Sorvo web address: ", 0), 0u) << en.firstLine;
  auto j = nlohmann::ordered_json::parse(en.api("GET", "/api/i18n").body);
  std::vector<std::string> members;
  for (auto& [k, v] : j.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"lang", "os", "dict"}));
  EXPECT_EQ(j["lang"], "en");
  EXPECT_EQ(j["dict"]["준비 중"], "Preparing");
}

TEST(Browser, EndsByItselfAfterAGoodbyeThatIsNotFollowedUp) {
  FakeOpener opener;
  Sorvo s({"-browser"}, "ko", "linux", {{"PATH", opener.path()}});
  ASSERT_GT(s.port, 0) << s.firstLine;
  EXPECT_EQ(s.state()["heartbeat"], true);
  ASSERT_EQ(s.api("POST", "/api/bye").status, 200);
  // Short of the five seconds a page has to come back, it is still there.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(s.api("GET", "/api/ping").status, 200);
  ASSERT_EQ(s.api("POST", "/api/bye").status, 200);
  EXPECT_EQ(s.waitExit(10s), 0);
}

TEST(Browser, WithoutAnOpenerTheAddressIsPrintedAndServingGoesOn) {
  Sorvo s({"-browser"});  // no xdg-open on its PATH
  ASSERT_GT(s.port, 0) << s.firstLine;
  EXPECT_EQ(s.nextLine(), "가짜 홈 폴더로 검사합니다: " + s.home() + "\n");
  EXPECT_EQ(s.nextLine(), "브라우저를 여는 프로그램(xdg-open)이 없습니다. 위 주소를 브라우저에서 여세요.\n");
  // A goodbye ends a browser session after five seconds; here no page was
  // opened, so nothing ends.
  ASSERT_EQ(s.api("POST", "/api/bye").status, 200);
  EXPECT_EQ(s.waitExit(7s), -1);
  EXPECT_EQ(s.api("GET", "/api/ping").status, 200);
}

bool onDisk(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The id of the item of category cat whose first target is path.
std::string itemFor(const json& report, const std::string& cat, const std::string& path) {
  for (const json& c : report["categories"])
    if (c["id"] == cat)
      for (const json& it : c["items"])
        if (!it["paths"].empty() && it["paths"][0]["path"] == path) return it["id"];
  return "";
}

TEST(DemoHome, ScanFindsEveryKindAndTheCleanTouchesOnlyWhatWasChosen) {
  Sorvo s({"-serve"});
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  json st = s.waitPhase("ready");
  ASSERT_EQ(st["phase"], "ready");
  const json& report = st["report"];
  std::map<std::string, size_t> counts;
  for (const json& c : report["categories"]) {
    counts[c["id"]] = c["items"].size();
    EXPECT_FALSE(c.contains("error")) << c["id"];
  }
  for (const char* cat : {"app-cache", "browser", "logs", "temp", "dev", "leftovers", "broken", "trash"})
    EXPECT_GT(counts[cat], 0u) << cat;

  const std::vector<std::string> chosen = {
      itemFor(report, "app-cache", s.home(".cache/thumbnails")),
      itemFor(report, "temp", s.home("tmp/installer-1.2.3.deb")),
      itemFor(report, "logs", s.home(".xsession-errors.old")),
      itemFor(report, "leftovers", s.home(".config/skypeforlinux")),
      itemFor(report, "leftovers", s.home(".config/Mailspring")),
      itemFor(report, "broken", s.home(".local/bin/oldtool")),
      itemFor(report, "broken", s.home(".config/autostart/dropbox.desktop")),
  };
  for (const std::string& id : chosen) ASSERT_FALSE(id.empty());
  // Nothing of the user's own, of installed programs or of the desktop is offered.
  for (const char* kept : {".config/Code", ".config/Slack", ".config/dconf", ".local/share/keyrings",
                           ".local/share/Steam", ".local/share/TelegramDesktop", ".config/Postman",
                           ".config/autostart/syncthing.desktop", "Documents", ".ssh", ".mozilla"})
    for (const json& c : report["categories"])
      for (const json& it : c["items"])
        for (const json& t : it["paths"]) {
          const std::string p = t["path"];
          EXPECT_FALSE(p == s.home(kept) || p.starts_with(s.home(kept) + "/")) << p;
        }

  json ids = chosen;
  ASSERT_EQ(s.api("POST", "/api/clean", json{{"report", report["id"]}, {"ids", ids}}.dump()).status, 200);
  st = s.waitPhase("done");
  ASSERT_EQ(st["phase"], "done");
  EXPECT_TRUE(st["result"]["skipped"].empty()) << st["result"]["skipped"].dump();
  EXPECT_GT(st["result"]["deleted"].get<int64_t>(), 0);
  EXPECT_GT(st["result"]["trashed"].get<int64_t>(), 0);

  // Emptied in place.
  EXPECT_TRUE(onDisk(s.home(".cache/thumbnails")));
  EXPECT_TRUE(std::filesystem::is_empty(s.home(".cache/thumbnails")));
  // Deleted: old temporary files and the last session's log; new ones stay.
  for (const char* gone : {"tmp/installer-1.2.3.deb", "tmp/old-build-4f2a", ".xsession-errors.old"})
    EXPECT_FALSE(onDisk(s.home(gone))) << gone;
  for (const char* kept : {"tmp/fresh-download.part", "tmp/.X11-unix", ".xsession-errors"})
    EXPECT_TRUE(onDisk(s.home(kept))) << kept;
  // Moved to the trash with their info files.
  const std::string trash = s.home(".local/share/Trash");
  for (const char* rel : {".config/skypeforlinux", ".config/Mailspring", ".local/share/Mailspring",
                          ".local/bin/oldtool", ".config/autostart/dropbox.desktop"}) {
    EXPECT_FALSE(onDisk(s.home(rel))) << rel;
  }
  struct Moved {
    std::string name, from;
  } moved[] = {{"skypeforlinux", ".config/skypeforlinux"},
               {"Mailspring", ".config/Mailspring"},
               {"Mailspring.2", ".local/share/Mailspring"},
               {"oldtool", ".local/bin/oldtool"},
               {"dropbox.desktop", ".config/autostart/dropbox.desktop"}};
  for (const Moved& m : moved) {
    EXPECT_TRUE(onDisk(trash + "/files/" + m.name)) << m.name;
    const std::string info = slurp(trash + "/info/" + m.name + ".trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + s.home(m.from) + "\nDeletionDate=")) << info;
  }
  // The rest is untouched.
  for (const char* kept : {"Documents/thesis.odt", ".config/Code/User", ".config/google-chrome/Default/Bookmarks",
                           ".cache/spotify/Data", ".config/autostart/syncthing.desktop", ".config/Atom",
                           ".local/share/Trash/files/old-report.pdf", ".local/bin/hugo", "Desktop/zoom.desktop"})
    EXPECT_TRUE(onDisk(s.home(kept))) << kept;
  EXPECT_FALSE(std::filesystem::is_empty(s.home(".cache/spotify/Data")));
}

TEST(Startup, ScanToggleAndRemoveOverTheAPI) {
  Sorvo s({"-serve"});
  ASSERT_EQ(s.buildError, "");
  json r = s.post("/api/startup", "{\"login\":true}");
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["loginRead"], true);
  EXPECT_EQ(r["broken"], 2);
  std::map<std::string, json> byName;
  for (const json& it : r["items"]) byName[it["name"]] = it;
  ASSERT_TRUE(byName.contains("Network") && byName.contains("TeamViewer"));
  EXPECT_EQ(byName["Network"]["kind"], "autostart-all");
  EXPECT_EQ(byName["Network"]["status"], "on");
  EXPECT_EQ(byName["Spotify"]["status"], "running");
  EXPECT_EQ(byName["TeamViewer"]["status"], "broken");
  EXPECT_FALSE(byName["Network"].contains("lin"));

  // A stale report, a bad body and an unknown endpoint method are refused.
  Reply stale = s.api("POST", "/api/startup/toggle", "{\"report\":999,\"id\":\"startup/0\",\"on\":false}");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body, "busy\n");
  EXPECT_EQ(s.api("POST", "/api/startup/toggle", "{\"report\":\"x\"}").status, 400);
  EXPECT_EQ(s.api("POST", "/api/startup/remove", "[]").status, 400);
  EXPECT_EQ(s.api("GET", "/api/startup").status, 405);
  EXPECT_EQ(s.post("/api/startup", "not json")["loginRead"], true) << "a bad scan body only means login false";

  r = s.post("/api/startup");
  for (const json& it : r["items"]) byName[it["name"]] = it;
  json off = s.post("/api/startup/toggle",
                    json{{"report", r["id"]}, {"id", byName["Network"]["id"]}, {"on", false}}.dump());
  ASSERT_TRUE(off.contains("item")) << off.dump();
  EXPECT_FALSE(off.contains("reason"));
  EXPECT_EQ(off["item"]["status"], "off");
  EXPECT_EQ(off["item"]["on"], false);
  const std::string override = slurp(s.home(".config/autostart/nm-applet.desktop"));
  EXPECT_NE(override.find("\nHidden=true\n"), std::string::npos) << override;
  EXPECT_NE(override.find("\nX-GNOME-Autostart-enabled=false\n"), std::string::npos) << override;
  EXPECT_EQ(slurp(s.home("etc/xdg/autostart/nm-applet.desktop")).find("Hidden"), std::string::npos);

  json again = s.post("/api/startup");
  for (const json& it : again["items"])
    if (it["name"] == "Network") {
      EXPECT_EQ(it["status"], "off");
      EXPECT_EQ(it["kind"], "autostart-all");
    }
  // The reported desktop file may be shown in the file manager.
  Reply reveal = s.api("POST", "/api/reveal", json{{"path", s.home("etc/xdg/autostart/nm-applet.desktop")}}.dump());
  EXPECT_NE(reveal.status, 404);

  std::string teamviewer;
  for (const json& it : again["items"])
    if (it["name"] == "TeamViewer") teamviewer = it["id"];
  json removed = s.post("/api/startup/remove", json{{"report", again["id"]}, {"ids", {teamviewer}}}.dump());
  EXPECT_EQ(removed["removed"], json::array({"TeamViewer"}));
  EXPECT_EQ(removed["failed"], json::array());
  EXPECT_FALSE(onDisk(s.home(".config/autostart/teamviewer.desktop")));
  EXPECT_TRUE(onDisk(s.home(".local/share/Trash/files/teamviewer.desktop")));
  EXPECT_TRUE(onDisk(s.home(".local/share/Trash/info/teamviewer.desktop.trashinfo")));
}

// The startup items of a generated macOS home, by label.
std::map<std::string, json> startupByLabel(const json& report) {
  std::map<std::string, json> items;
  for (const json& it : report["items"]) items[it.value("label", "")] = it;
  return items;
}

TEST(Startup, MacDemoHomeJobsSwitchesAndRemoval) {
  Sorvo s({"-serve"}, "ko", "darwin-demo");
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  json r = s.post("/api/startup", "{\"login\":true}");
  EXPECT_EQ(r["loginRead"], false) << "the fake home has no background-item database";
  EXPECT_EQ(r["broken"], 4);
  std::vector<std::string> kinds;
  for (const json& g : r["groups"]) kinds.push_back(g["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"login", "agent", "global", "daemon"}));

  struct Want {
    const char* label;
    const char* kind;
    const char* status;
    const char* when;
    bool toggle, selectable;
  } wants[] = {
      {"com.spotify.webhelper", "agent", "on", "로그인 시 실행", true, false},
      {"com.kakao.talk.launcher", "agent", "on", "2시간마다 실행", true, false},
      {"local.backup.reminder", "agent", "on", "예약 시간에 실행", true, false},
      {"org.syncthing.keepalive", "agent", "on", "항상 실행", true, false},
      {"com.spotify.updater", "agent", "off", "1분마다 실행", true, false},
      {"My Backup Job", "agent", "on", "30분마다 실행", false, false},
      {"org.empty.job", "agent", "empty", "", false, false},
      {"com.legacysync.agent", "agent", "broken", "항상 실행", false, true},
      {"net.oldvpn.helper", "agent", "broken", "로그인 시 실행", false, true},
      {"com.gonecloud.sync", "agent", "broken", "", false, true},
      {"net.oldvpn.daemon", "daemon", "broken", "시작 시 실행", false, true},
      {"com.kakao.updater", "daemon", "on", "필요 시 실행", true, false},
  };
  auto items = startupByLabel(r);
  for (const Want& w : wants) {
    SCOPED_TRACE(w.label);
    ASSERT_TRUE(items.contains(w.label));
    const json& it = items[w.label];
    EXPECT_EQ(it["kind"], w.kind);
    EXPECT_EQ(it["status"], w.status);
    EXPECT_EQ(it.value("when", ""), w.when);
    EXPECT_EQ(it["toggle"], w.toggle);
    EXPECT_EQ(it["selectable"], w.selectable);
    EXPECT_EQ(it["checked"], w.selectable);
    EXPECT_EQ(it["admin"], std::string(w.kind) == "daemon");
  }
  EXPECT_EQ(items["com.spotify.webhelper"]["name"], "Spotify") << "named after the app its program lies in";
  EXPECT_EQ(items["net.oldvpn.helper"]["program"], s.home("Library/Application Scripts/net.oldvpn/connect.sh"));
  EXPECT_EQ(items["com.gonecloud.sync"]["note"], "설정 파일의 원본이 없습니다.");

  // Switches change the simulated launchd table, which a rescan reads back.
  for (const char* label : {"com.spotify.webhelper", "com.kakao.updater"}) {
    json off = s.post("/api/startup/toggle", json{{"report", r["id"]}, {"id", items[label]["id"]}, {"on", false}}.dump());
    EXPECT_FALSE(off.contains("reason")) << off.dump();
    EXPECT_EQ(off["item"]["status"], "off") << label;
  }
  json on = s.post("/api/startup/toggle",
                   json{{"report", r["id"]}, {"id", items["com.spotify.updater"]["id"]}, {"on", true}}.dump());
  EXPECT_EQ(on["item"]["status"], "on") << "an explicit enable wins over the list's Disabled";
  json space = s.post("/api/startup/toggle",
                      json{{"report", r["id"]}, {"id", items["My Backup Job"]["id"]}, {"on", false}}.dump());
  EXPECT_EQ(space, json({{"reason", "changed"}}));

  json again = s.post("/api/startup");
  auto now = startupByLabel(again);
  EXPECT_EQ(now["com.spotify.webhelper"]["status"], "off");
  EXPECT_EQ(now["com.kakao.updater"]["status"], "off");
  EXPECT_EQ(now["com.spotify.updater"]["status"], "on");
  EXPECT_EQ(now["My Backup Job"]["status"], "on");

  // A stale report is refused; a healthy id among the chosen is never removed.
  Reply stale = s.api("POST", "/api/startup/remove", json{{"report", r["id"]}, {"ids", {"startup/0"}}}.dump());
  EXPECT_EQ(stale.status, 409);
  json removed = s.post("/api/startup/remove",
                        json{{"report", again["id"]},
                             {"ids", {now["com.legacysync.agent"]["id"], now["net.oldvpn.daemon"]["id"],
                                      now["com.spotify.webhelper"]["id"]}}}
                            .dump());
  EXPECT_EQ(removed["removed"], json::array({now["com.legacysync.agent"]["name"], now["net.oldvpn.daemon"]["name"]}));
  EXPECT_EQ(removed["failed"], json::array());
  EXPECT_FALSE(removed.contains("reason"));
  EXPECT_TRUE(onDisk(s.home(".Trash/com.legacysync.agent.plist")));
  EXPECT_TRUE(onDisk(s.home(".Trash/net.oldvpn.daemon.plist")));
  EXPECT_FALSE(onDisk(s.home("Library/LaunchAgents/com.legacysync.agent.plist")));
  EXPECT_TRUE(onDisk(s.home("Library/LaunchAgents/com.spotify.webhelper.plist")));
  EXPECT_EQ(s.post("/api/startup")["broken"], 2);
}

TEST(Startup, SimulatedWindowsApprovalsAndBackedUpRemoval) {
  Sorvo s({"-serve"}, "ko", "windows");
  ASSERT_EQ(s.buildError, "");
  json r = s.post("/api/startup");
  std::map<std::string, json> items;
  for (const json& it : r["items"]) items[it["kind"].get<std::string>() + ":" + it["name"].get<std::string>()] = it;
  EXPECT_EQ(items["run-user:Spotify"]["status"], "on");
  EXPECT_EQ(items["run-user:Spotify"]["toggle"], true);
  EXPECT_EQ(items["run-user:Calculator"]["status"], "off");
  EXPECT_EQ(items["run-user:OldSync"]["status"], "broken");
  EXPECT_EQ(items["run-user:OldSync"]["selectable"], true);
  EXPECT_EQ(items["folder-user:Notepad"]["status"], "off");
  EXPECT_EQ(items["folder-user:Notepad"]["reveal"], items["folder-user:Notepad"]["path"]);
  EXPECT_EQ(items["folder-user:OldSync"]["status"], "broken");
  EXPECT_EQ(items["run-all:OldVendorAgent"]["selectable"], false);
  EXPECT_EQ(items["folder-all:Vendor Agent"]["status"], "broken");
  EXPECT_EQ(r["broken"], 3);

  json off = s.post("/api/startup/toggle",
                    json{{"report", r["id"]}, {"id", items["run-user:Spotify"]["id"]}, {"on", false}}.dump());
  EXPECT_EQ(off["item"]["status"], "off") << off.dump();
  json again = s.post("/api/startup");
  std::string oldSync;
  for (const json& it : again["items"]) {
    if (it["name"] == "Spotify") {
      EXPECT_EQ(it["status"], "off");
    }
    if (it["name"] == "OldSync" && it["kind"] == "run-user") oldSync = it["id"];
  }
  json removed = s.post("/api/startup/remove", json{{"report", again["id"]}, {"ids", {oldSync}}}.dump());
  EXPECT_EQ(removed["removed"], json::array({"OldSync"}));
  const std::string dir = removed.value("backupDir", "");
  ASSERT_FALSE(dir.empty()) << removed.dump();
  EXPECT_TRUE(onDisk(dir + "/001 Run - OldSync.reg"));
  // The approval value went after its key's export.
  std::string approvals;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with("002")) approvals = slurp(e.path());
  EXPECT_NE(approvals.find("\\StartupApproved\\Run]"), std::string::npos) << approvals;
  const json rescan = s.post("/api/startup");
  for (const json& it : rescan["items"])
    EXPECT_FALSE(it["name"] == "OldSync" && it["kind"] == "run-user") << "the value is gone";
}

// Every path of a target in the report.
std::vector<std::string> targetPaths(const json& report) {
  std::vector<std::string> paths;
  for (const json& c : report["categories"])
    for (const json& it : c["items"])
      for (const json& t : it["paths"]) paths.push_back(t["path"]);
  return paths;
}

const json* itemNamed(const json& report, const std::string& cat, const std::string& name) {
  for (const json& c : report["categories"])
    if (c["id"] == cat)
      for (const json& it : c["items"])
        if (it["name"] == name) return &it;
  return nullptr;
}

TEST(Windows, TheSimulatedSystemStartsWithAndWithoutASeed) {
  struct Case {
    const char* fixture;
    bool admin;
  } cases[] = {{"windows", false}, {"windows-admin", true}, {"windows-bare", false}};
  for (const Case& c : cases) {
    Sorvo s({"-serve"}, "ko", c.fixture);
    ASSERT_EQ(s.buildError, "") << c.fixture;
    ASSERT_GT(s.port, 0) << c.fixture << ": " << s.firstLine;
    const json st = s.state();
    EXPECT_EQ(st["os"], "windows") << c.fixture;
    EXPECT_EQ(st["admin"], c.admin) << c.fixture;
    EXPECT_EQ(st["rules"], json({"앱 캐시", "브라우저 캐시", "로그 및 오류 보고서", "임시 파일", "개발 도구 캐시",
                                 "삭제된 프로그램의 잔여 파일", "사용하지 않는 레지스트리", "손상된 항목",
                                 "휴지통 비우기"}))
        << c.fixture;
    ASSERT_EQ(s.api("POST", "/api/scan").status, 200) << c.fixture;
    EXPECT_EQ(s.waitPhase("ready")["phase"], "ready") << c.fixture;
  }
}

TEST(Windows, ScanOffersTheJunkAndNeverDataOfInstalledPrograms) {
  Sorvo s({"-serve"}, "ko", "windows");
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  const json st = s.waitPhase("ready");
  ASSERT_EQ(st["phase"], "ready");
  const json& report = st["report"];
  for (const json& c : report["categories"]) EXPECT_FALSE(c.contains("error")) << c["id"];
  const std::string home = s.home("Users/tester");
  for (auto [cat, name] : std::initializer_list<std::pair<const char*, const char*>>{
           {"app-cache", "Discord"}, {"app-cache", "NVIDIA 셰이더 캐시"}, {"browser", "Google Chrome"},
           {"browser", "네이버 웨일"}, {"logs", "프로그램 충돌 기록"}, {"temp", "임시 파일 2개"}, {"dev", "npm 캐시"},
           {"leftovers", "OldEditor"}, {"leftovers", "Winamp"}, {"leftovers", "SkypeClassic"},
           {"trash", "휴지통 (42개)"}})
    EXPECT_NE(itemNamed(report, cat, name), nullptr) << cat << " " << name;
  // Without an administrator the machine's places are shown locked, unmeasured.
  for (auto [cat, name] : std::initializer_list<std::pair<const char*, const char*>>{
           {"logs", "모든 사용자 오류 보고서"}, {"temp", "Windows 임시 파일"}, {"leftovers", "OldVendorSuite"}}) {
    const json* it = itemNamed(report, cat, name);
    ASSERT_NE(it, nullptr) << name;
    EXPECT_TRUE((*it)["locked"].get<bool>()) << name;
    EXPECT_FALSE((*it)["checked"].get<bool>()) << name;
  }
  EXPECT_FALSE((*itemNamed(report, "trash", "휴지통 (42개)"))["checked"].get<bool>());
  // Data of installed programs (known from the program folders, the
  // uninstall registry or a drive that cannot be examined), of the system and
  // of the user is never offered.
  for (const std::string& p : targetPaths(report))
    for (const char* kept : {"AppData/Roaming/Spotify", "AppData/Roaming/Notion", "AppData/Roaming/Bandizip",
                             "AppData/Roaming/Code/User", "AppData/Roaming/RecentTool", "AppData/Roaming/Go",
                             "AppData/Roaming/NPKI", "AppData/Local/Packages", "AppData/Local/Sorvo",
                             "AppData/Roaming/Microsoft/Credentials", "AppData/Roaming/Microsoft/Protect",
                             "AppData/Local/Microsoft/Vault", "Documents",
                             "AppData/Local/Acme/Tool/Sub", "AppData/Local/Temp/fresh.tmp",
                             "AppData/Local/Google/Chrome/User Data/Default/Bookmarks"})
      EXPECT_FALSE(p == home + "/" + kept || p.starts_with(home + "/" + kept + "/")) << p;
}

TEST(Windows, CleanDeletesMovesToTheTrashAndEmptiesTheBin) {
  Sorvo s({"-serve"}, "ko", "windows-admin");
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  json st = s.waitPhase("ready");
  ASSERT_EQ(st["phase"], "ready");
  const json& report = st["report"];
  const std::string home = s.home("Users/tester");
  // With an administrator the machine's places are measured and may go.
  const json* vendor = itemNamed(report, "leftovers", "OldVendorSuite");
  ASSERT_NE(vendor, nullptr);
  EXPECT_FALSE((*vendor)["locked"].get<bool>());
  std::vector<std::string> ids;
  for (auto [cat, name] : std::initializer_list<std::pair<const char*, const char*>>{
           {"app-cache", "Discord"}, {"browser", "Google Chrome"}, {"logs", "모든 사용자 오류 보고서"},
           {"leftovers", "OldEditor"}, {"leftovers", "OldVendorSuite"}, {"trash", "휴지통 (42개)"}}) {
    const json* it = itemNamed(report, cat, name);
    ASSERT_NE(it, nullptr) << name;
    ids.push_back((*it)["id"]);
  }
  ids.push_back(itemFor(report, "temp", s.home("Windows/Temp/cab_4412")));
  ASSERT_FALSE(ids.back().empty());
  ASSERT_EQ(s.api("POST", "/api/clean", json{{"report", report["id"]}, {"ids", ids}}.dump()).status, 200);
  st = s.waitPhase("done");
  ASSERT_EQ(st["phase"], "done");
  const json& result = st["result"];
  EXPECT_TRUE(result["skipped"].empty()) << result["skipped"].dump();
  EXPECT_GT(result["deleted"].get<int64_t>(), 734003200);  // the bin and the caches
  EXPECT_GT(result["trashed"].get<int64_t>(), 0);

  // Emptied in place.
  for (const char* rel : {"AppData/Local/Discord/Cache", "AppData/Roaming/Discord/Code Cache",
                          "AppData/Local/Google/Chrome/User Data/Default/Cache"}) {
    ASSERT_TRUE(onDisk(home + "/" + rel)) << rel;
    EXPECT_TRUE(std::filesystem::is_empty(home + "/" + rel)) << rel;
  }
  EXPECT_TRUE(std::filesystem::is_empty(s.home("ProgramData/Microsoft/Windows/WER/ReportArchive")));
  EXPECT_FALSE(onDisk(s.home("Windows/Temp/cab_4412")));
  // Moved to the fake home's Trash.
  for (const char* rel : {"AppData/Roaming/OldEditor", "AppData/Local/OldEditor"})
    EXPECT_FALSE(onDisk(home + "/" + rel)) << rel;
  EXPECT_FALSE(onDisk(s.home("ProgramData/OldVendorSuite")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home + "/.Trash"), {}), 3);
  // Untouched.
  for (const char* rel : {"AppData/Local/Google/Chrome/User Data/Default/Bookmarks", "AppData/Roaming/Spotify/prefs",
                          "AppData/Local/Packages/Microsoft.WindowsCalculator_8wekyb3d8bbwe/LocalCache",
                          "AppData/Roaming/Microsoft/Credentials", "AppData/Local/Sorvo/Backup", "Documents/report.docx",
                          "AppData/Local/Temp/fresh.tmp", "AppData/Roaming/Winamp"})
    EXPECT_TRUE(onDisk(home + "/" + rel)) << rel;

  // The simulated bin is empty now: a new scan offers no bin.
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  st = s.waitPhase("ready");
  for (const json& c : st["report"]["categories"])
    if (c["id"] == "trash") {
      EXPECT_TRUE(c["items"].empty());
    }
}

TEST(Windows, RegistryFindingsAndBrokenShortcutsAreOfferedAndLockedOnTheMachineWithoutRights) {
  Sorvo s({"-serve"}, "ko", "windows");
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  const json st = s.waitPhase("ready");
  ASSERT_EQ(st["phase"], "ready");
  const json& report = st["report"];
  struct Want {
    const char *cat, *name;
    bool locked;
  } offered[] = {
      {"registry", "시작 프로그램: OldSync", false},        {"registry", "시작 프로그램: OldHelper", false},
      {"registry", "시작 프로그램: OldVendorAgent", true},  {"registry", "제거 정보: Old Editor 2.4", false},
      {"registry", "제거 정보: Skype Classic", true},       {"registry", "프로그램 설정: OldEditor", false},
      {"registry", "프로그램 설정: Winamp", false},         {"broken", "끊어진 바로 가기: OldSync", false},
      {"broken", "끊어진 바로 가기: Old Editor", false},    {"broken", "끊어진 바로 가기: Winamp", false},
      {"broken", "끊어진 바로 가기: Vendor Agent", true},   {"broken", "끊어진 바로 가기: Old Vendor Suite", true},
      {"broken", "끊어진 바로 가기: Old Viewer", true},
  };
  for (const Want& w : offered) {
    const json* it = itemNamed(report, w.cat, w.name);
    ASSERT_NE(it, nullptr) << w.name;
    EXPECT_EQ(it->value("locked", false), w.locked) << w.name;
    if (w.locked) {
      EXPECT_EQ((*it)["note"], "관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.") << w.name;
    }
  }
  const json* sync = itemNamed(report, "registry", "시작 프로그램: OldSync");
  EXPECT_EQ((*sync)["kind"], "registry");
  EXPECT_EQ((*sync)["paths"].size(), 2u) << "the Run value and its approval";
  EXPECT_EQ((*sync)["paths"][0]["reg"],
            (json{{"root", "HKCU"}, {"key", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"}, {"value", "OldSync"},
                  {"isValue", true}}));
  EXPECT_EQ((*itemNamed(report, "broken", "끊어진 바로 가기: Winamp"))["detail"],
            "바탕 화면 · 대상 없음: %ProgramFiles(x86)%\\Winamp\\winamp.exe");
  // Live programs, the Windows folder, the default value, young and reserved
  // keys, installed programs' keys, shortcuts to a drive that cannot be
  // examined and damaged shortcuts are never offered.
  for (const json& c : report["categories"])
    if (c["id"] == "registry" || c["id"] == "broken") {
      EXPECT_EQ(c["items"].size(), c["id"] == "registry" ? 9u : 6u) << c["items"].dump();
    }
  for (const char* name : {"시작 프로그램: Spotify", "시작 프로그램: Notepad", "시작 프로그램: SecurityHealth",
                           "프로그램 설정: RecentTool", "프로그램 설정: HalfUsed", "프로그램 설정: Notion",
                           "제거 정보: Notion", "제거 정보: Bandizip", "제거 정보: Office Runtime"})
    EXPECT_EQ(itemNamed(report, "registry", name), nullptr) << name;
  for (const char* name : {"끊어진 바로 가기: Mozilla Firefox", "끊어진 바로 가기: Bandizip", "끊어진 바로 가기: Notepad",
                           "끊어진 바로 가기: Damaged", "끊어진 바로 가기: Not a shortcut"})
    EXPECT_EQ(itemNamed(report, "broken", name), nullptr) << name;
}

TEST(Windows, CleanBacksUpEveryRegistryKeyThenRemovesItAndTheBrokenShortcuts) {
  FakeOpener opener;
  Sorvo s({"-serve"}, "ko", "windows-admin", {{"PATH", opener.path()}});
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  json st = s.waitPhase("ready");
  ASSERT_EQ(st["phase"], "ready");
  std::vector<std::string> ids;
  size_t targets = 0;
  for (const json& c : st["report"]["categories"])
    if (c["id"] == "registry" || c["id"] == "broken")
      for (const json& it : c["items"]) {
        EXPECT_FALSE(it.value("locked", false)) << it["name"];
        ids.push_back(it["id"]);
        if (c["id"] == "registry") targets += it["paths"].size();
      }
  ASSERT_EQ(ids.size(), 15u);
  ASSERT_EQ(targets, 10u);
  ASSERT_EQ(s.api("POST", "/api/clean", json{{"report", st["report"]["id"]}, {"ids", ids}}.dump()).status, 200);
  st = s.waitPhase("done");
  ASSERT_EQ(st["phase"], "done");
  const json& result = st["result"];
  EXPECT_TRUE(result["skipped"].empty()) << result["skipped"].dump();
  EXPECT_EQ(result["registry"], 10);
  EXPECT_GT(result["trashed"].get<int64_t>(), 0);
  const std::string backups = s.home("Users/tester/AppData/Local/Sorvo/Backup");
  const std::string dir = result.value("backupDir", "");
  ASSERT_TRUE(dir.starts_with(backups + "/")) << dir;
  EXPECT_TRUE(std::regex_match(dir.substr(backups.size() + 1), std::regex(R"(\d{4}-\d{2}-\d{2}_\d{6})"))) << dir;
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(dir)) files.push_back(f.path().filename());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 10u);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string number = std::string(i + 1 < 10 ? "00" : "0") + std::to_string(i + 1) + " ";
    EXPECT_TRUE(files[i].starts_with(number) && files[i].ends_with(".reg")) << files[i];
  }
  EXPECT_NE(std::find(files.begin(), files.end(), "001 Run - OldHelper.reg"), files.end()) << files[0];
  const std::string winamp = dir + "/" + *std::find_if(files.begin(), files.end(), [](const std::string& f) {
    return f.ends_with(" Winamp.reg");
  });
  EXPECT_EQ(slurp(winamp), "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\Winamp]\r\n");
  for (const char* rel : {"Users/tester/Desktop/Winamp.lnk", "Users/Public/Desktop/Old Viewer.lnk",
                          "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/Vendor Agent.lnk"})
    EXPECT_FALSE(onDisk(s.home(rel))) << rel;
  for (const char* rel : {"Users/tester/Desktop/Notepad.lnk", "Users/tester/Desktop/Damaged.lnk",
                          "Users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Mozilla Firefox.lnk"})
    EXPECT_TRUE(onDisk(s.home(rel))) << rel;

  // The page opens the backup folder of the clean.
  EXPECT_EQ(s.api("POST", "/api/open", json{{"what", "backup"}, {"path", dir}}.dump()).status, 200);
  ASSERT_FALSE(opener.calls().empty());
  EXPECT_EQ(opener.calls().back().args, dir);

  // A rescan no longer finds them.
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  st = s.waitPhase("ready");
  for (const json& c : st["report"]["categories"])
    if (c["id"] == "registry" || c["id"] == "broken") {
      EXPECT_TRUE(c["items"].empty()) << c["items"].dump();
    }
}

// The large-file report's files as "group: path below the home".
std::vector<std::string> largeListed(const json& report, const Sorvo& s) {
  std::vector<std::string> out;
  for (const json& g : report["groups"])
    for (const json& f : g["files"]) out.push_back(g["id"].get<std::string>() + ": " +
                                                    f["path"].get<std::string>().substr(s.home().size() + 1));
  std::sort(out.begin(), out.end());
  return out;
}

std::string largeID(const json& report, const std::string& name) {
  for (const json& g : report["groups"])
    for (const json& f : g["files"])
      if (f["name"] == name) return f["id"];
  return "";
}

TEST(LargeFiles, LinuxDemoHomeScanRemoveAndRefusals) {
  Sorvo s({"-serve"});
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  EXPECT_EQ(s.api("GET", "/api/large").status, 405);
  // A name that is not UTF-8 is sent with a replacement character and is
  // still removed by its id.
  const std::string odd = s.home("Downloads/\xff-setup.deb");
  std::ofstream(odd) << "installer";
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, odd.c_str(), old, 0), 0);
  const json withOdd = s.post("/api/large");
  ASSERT_TRUE(withOdd.is_object());
  const std::string oddID = largeID(withOdd, "\xef\xbf\xbd-setup.deb");
  ASSERT_FALSE(oddID.empty()) << withOdd.dump();
  EXPECT_EQ(s.post("/api/large/remove", json{{"report", withOdd["id"]}, {"ids", {oddID}}}.dump())["trashed"],
            json::array({"\xef\xbf\xbd-setup.deb"}));
  EXPECT_FALSE(onDisk(odd));
  EXPECT_TRUE(onDisk(s.home(".local/share/Trash/files/\xff-setup.deb")));

  const json r = s.post("/api/large");
  ASSERT_TRUE(r.is_object()) << r;
  EXPECT_EQ(largeListed(r, s),
            (std::vector<std::string>{"installer: Downloads/VirtualBox-7.0.rpm", "installer: Downloads/Zoom-5.17.AppImage",
                                      "installer: Downloads/code_1.85.1_amd64.deb",
                                      "large: Videos/holiday-2025-4k.mkv"}));
  EXPECT_EQ(r["groups"][0]["name"], "오래된 설치 파일");
  EXPECT_EQ(r["groups"][1]["id"], "large");
  EXPECT_FALSE(r["groups"][0].contains("more"));
  EXPECT_EQ(r["total"], r["groups"][0]["size"].get<int64_t>() + r["groups"][1]["size"].get<int64_t>());
  EXPECT_EQ(r["folders"], json::array({"~/Downloads", "~/Desktop", "~/Documents", "~/Videos", "~/Music", "~/Pictures"}));
  const json& video = r["groups"][1]["files"][0];
  EXPECT_EQ(video["dir"], "~/Videos");
  EXPECT_FALSE(video.contains("raw"));
  EXPECT_EQ(r.dump().find("roots"), std::string::npos);

  // Its files may be revealed; an unknown id names nothing.
  EXPECT_NE(s.api("POST", "/api/reveal", json{{"path", video["path"]}}.dump()).status, 404);
  // A file changed since the scan stays where it is.
  std::ofstream(s.home("Downloads/Zoom-5.17.AppImage"), std::ios::app) << "more";
  const json res = s.post("/api/large/remove",
                          json{{"report", r["id"]},
                               {"ids", {largeID(r, "holiday-2025-4k.mkv"), largeID(r, "Zoom-5.17.AppImage"), "large/7"}}}
                              .dump());
  EXPECT_EQ(res["trashed"], json::array({"holiday-2025-4k.mkv"}));
  EXPECT_EQ(res["bytes"], video["size"]);
  EXPECT_EQ(res["failed"], json::parse(R"([{"name":"Zoom-5.17.AppImage","path":")" +
                                       s.home("Downloads/Zoom-5.17.AppImage") + R"(","reason":"검사 후 변경됨"}])"));
  EXPECT_TRUE(onDisk(s.home("Downloads/Zoom-5.17.AppImage")));
  EXPECT_FALSE(onDisk(s.home("Videos/holiday-2025-4k.mkv")));
  const std::string trash = s.home(".local/share/Trash");
  EXPECT_TRUE(onDisk(trash + "/files/holiday-2025-4k.mkv"));
  EXPECT_TRUE(slurp(trash + "/info/holiday-2025-4k.mkv.trashinfo")
                  .starts_with("[Trash Info]\nPath=" + s.home("Videos/holiday-2025-4k.mkv") + "\nDeletionDate="));

  // Only the last report may be acted on.
  const json again = s.post("/api/large");
  for (const int64_t id : {r["id"].get<int64_t>(), int64_t{0}, again["id"].get<int64_t>() + 1}) {
    Reply stale = s.api("POST", "/api/large/remove", json{{"report", id}, {"ids", json::array()}}.dump());
    EXPECT_EQ(stale.status, 409) << id;
    EXPECT_EQ(stale.body, "busy or stale\n") << id;
  }
  EXPECT_EQ(s.api("POST", "/api/large/remove", "{\"report\":\"1\"}").status, 400);
  EXPECT_EQ(s.api("POST", "/api/large/remove", bodyOf((1 << 20) + 1, "{\"report\":1")).status, 400);
  EXPECT_EQ(s.api("POST", "/api/large/remove", bodyOf(1 << 20, "{\"report\":1")).status, 409);
}

TEST(LargeFiles, FakeMacHomeGoesToItsTrash) {
  Sorvo s({"-serve"}, "ko", "darwin");
  ASSERT_GT(s.port, 0) << s.firstLine;
  constexpr int64_t kMiB = 1 << 20;
  for (const char* d : {"Movies", "Videos", "Downloads/sub"}) std::filesystem::create_directories(s.home(d));
  ASSERT_TRUE(demo::writeSized(s.home("Movies/talk.mov"), 520 * kMiB, 260 * kMiB));
  ASSERT_TRUE(demo::writeSized(s.home("Videos/skipped.mov"), 520 * kMiB, 260 * kMiB));  // no Videos on macOS
  ASSERT_TRUE(demo::writeSized(s.home("Downloads/sub/App.dmg"), 100, 100));
  ASSERT_TRUE(demo::writeSized(s.home("Downloads/App.dmg"), 100, 100));
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  for (const char* f : {"Downloads/App.dmg", "Downloads/sub/App.dmg"})
    ASSERT_EQ(::utimensat(AT_FDCWD, s.home(f).c_str(), old, 0), 0);
  const json r = s.post("/api/large");
  EXPECT_EQ(largeListed(r, s), (std::vector<std::string>{"installer: Downloads/App.dmg", "large: Movies/talk.mov"}));
  EXPECT_EQ(r["groups"][0]["files"][0]["modified"], 1'000'000'000);
  const json res = s.post("/api/large/remove", json{{"report", r["id"]}, {"ids", {"installer/0", "large/0"}}}.dump());
  EXPECT_EQ(res["trashed"], json::array({"App.dmg", "talk.mov"}));
  EXPECT_EQ(res["failed"], json::array());
  EXPECT_TRUE(onDisk(s.home(".Trash/App.dmg")));
  EXPECT_TRUE(onDisk(s.home(".Trash/talk.mov")));
  EXPECT_TRUE(onDisk(s.home("Downloads/sub/App.dmg")));
}

}  // namespace
}  // namespace sorvo::server

namespace sorvo::server {
namespace {

// The updater inside the real binary, in debug mode against a site and a
// feed served on 127.0.0.1.
class UpdateAPI : public ::testing::Test {
 protected:
  void SetUp() override {
    site.routes().Post("/api/app/check", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(bodiesMu);
      res.set_content(siteBody, "application/json");
    });
    site.routes().Get("/feed/update.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(bodiesMu);
      res.set_content(feedBody, "application/json");
    });
    site.start();
  }

  std::unique_ptr<Sorvo> start(const std::string& lang) {
    return std::make_unique<Sorvo>(std::vector<std::string>{"-serve"}, lang, "linux",
                                   std::map<std::string, std::string>{
                                       {"HOME", userHome.path()},
                                       {"XDG_CONFIG_HOME", ""},
                                       {"SORVO_UPDATE_URL", site.url("/api/app/check")},
                                       {"SORVO_FEED_URL", site.url("/feed/update.json")},
                                   });
  }

  static json checked(const Sorvo& s) {
    json u;
    for (int i = 0; i < 250; ++i) {
      u = json::parse(s.api("GET", "/api/update").body, nullptr, false);
      if (u.is_object() && u["update"]["checked"] == true) break;
      std::this_thread::sleep_for(40ms);
    }
    return u;
  }

  static std::string feed(const std::string& version, int files = 1) {
    json list = json::array();
    for (int i = 0; i < files; ++i)
      list.push_back({{"os", "macos"}, {"arch", "universal"}, {"file", "Sorvo.dmg"}, {"size", 10}, {"sha256", std::string(64, 'a')}});
    return json{{"app", "sorvo"}, {"version", version}, {"notes", "https://sorvo.app/notes/" + version}, {"files", list}}.dump();
  }

  // What the site and the feed answer from now on.
  void answer(std::string site, std::string feed) {
    std::lock_guard lock(bodiesMu);
    siteBody = std::move(site);
    feedBody = std::move(feed);
  }

  clean::testing::TempDir userHome;
  // The site's threads read them while the test sets them.
  std::mutex bodiesMu;
  std::string siteBody, feedBody;
  update::testing::TestServer site;
};

TEST_F(UpdateAPI, AnswersFromTheNewerSourceAndIgnoresAnInvalidFeed) {
  // The feed claims 9.0.0 but has 17 files: it is ignored, the site answers.
  answer(R"({"latest":"2.2.0","url":"https://sorvo.app/"})", feed("9.0.0", 17));
  auto s = start("ja");
  json u = checked(*s);
  EXPECT_EQ(u["update"], (json{{"checked", true}, {"available", true}, {"latest", "2.2.0"},
                               {"url", "https://sorvo.app/ja/"}, {"auto", false}}));
  EXPECT_EQ(u["progress"], (json{{"stage", ""}, {"received", 0}, {"total", 0}}));
  EXPECT_TRUE(std::regex_match(slurp(userHome / ".config/Sorvo/install-id"), std::regex("[0-9a-f]{32}\n")));
  s.reset();

  // A valid feed newer than the site wins, with its own notes.
  answer(R"({"latest":"2.2.0","url":"https://sorvo.app/"})", feed("2.3.0"));
  s = start("ko");
  u = checked(*s);
  EXPECT_EQ(u["update"]["latest"], "2.3.0");
  EXPECT_EQ(u["update"]["url"], "https://sorvo.app/notes/2.3.0");
}

TEST_F(UpdateAPI, InstallWithoutAPlanAnswersAndQuits) {
  answer(R"({"latest":"2.2.0"})", "{}");
  auto s = start("ko");
  ASSERT_EQ(checked(*s)["update"]["available"], true);
  Reply r = s->api("POST", "/api/update/install");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body, nullptr, false), (json{{"ok", true}, {"auto", false}}));
  EXPECT_EQ(s->waitExit(10s), 0);
}

TEST_F(UpdateAPI, NothingNewerIsRefused) {
  answer(R"({"latest":"2.1.3"})", feed("2.1.3"));
  auto s = start("en");
  ASSERT_EQ(checked(*s)["update"]["available"], false);
  Reply r = s->api("POST", "/api/update/install");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "There is no new version.\n");
}

// ---- Security programs on a fake macOS home ----

// Writes a file of the fake system (which is the fake home), with its folders.
void plant(const std::string& path, const std::string& text = "x") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

std::vector<std::string> programKeys(const json& report) {
  std::vector<std::string> keys;
  for (const json& p : report["programs"]) keys.push_back(p["key"]);
  return keys;
}

TEST(SecurityAPI, ListsThePlantedProgramsAndRemovesThemInTheBackground) {
  Sorvo s({"-serve"}, "ko", "darwin");
  ASSERT_GT(s.port, 0) << s.firstLine;
  plant(s.home("Applications/Veraport/Veraport.app/Contents/MacOS/veraport"));
  plant(s.home("Applications/Veraport/Uninstaller.app/Contents/MacOS/uninstall"));
  plant(s.home("Library/LaunchAgents/com.wizvera.veraport.plist"),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>com.wizvera.veraport</string>"
        "</dict></plist>");
  std::filesystem::create_directories(s.home("Library/Application Support/raonsecure"));
  plant(s.home("Library/Preferences/com.raon.touchen.plist"));
  plant(s.home("Library/Application Support/wizvera/delfino/NPKI/signCert.der"), "certificate");
  plant(s.home("Downloads/veraport-mac.dmg"));
  plant(s.home("Downloads/holiday.dmg"));

  json report = s.post("/api/security");
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(programKeys(report), (std::vector<std::string>{"veraport", "hidden:라온시큐어", "installer"}));
  EXPECT_EQ(report["certs"], json::array());
  EXPECT_TRUE(report["fullDisk"]);
  for (const json& p : report["programs"]) {
    EXPECT_TRUE(p["checked"]) << p["key"];
    for (const json& t : p["paths"]) EXPECT_EQ(t["path"].get<std::string>().find("NPKI"), std::string::npos);
  }
  EXPECT_EQ(report["programs"][0]["uninstaller"], s.home("Applications/Veraport/Uninstaller.app"));
  EXPECT_EQ(s.get("/appicon?id=sec/9").status, 404);

  json ids = json::array();
  for (const json& p : report["programs"]) ids.push_back(p["id"]);
  const json stale{{"report", report["id"].get<int64_t>() + 1}, {"ids", ids}};
  EXPECT_EQ(s.api("POST", "/api/security/remove", stale.dump()).body, "stale report\n");
  EXPECT_EQ(s.api("POST", "/api/security/remove", "{\"ids\": 3}").status, 400);

  const json body{{"report", report["id"]}, {"ids", ids}};
  const auto asked = std::chrono::steady_clock::now();
  const Reply started = s.api("POST", "/api/security/remove", body.dump());
  ASSERT_EQ(started.status, 200);
  EXPECT_EQ(started.body, "{\"ok\":true}\n");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms) << "the removal runs in the background";

  // While it runs nothing else may start.
  json st = s.state();
  EXPECT_TRUE(st["sec"]["running"]);
  EXPECT_EQ(st["sec"]["report"], report["id"]);
  EXPECT_FALSE(st["sec"].contains("result"));
  for (const char* path : {"/api/scan", "/api/quit", "/api/security", "/api/restart"})
    EXPECT_EQ(s.api("POST", path).status, 409) << path;
  EXPECT_EQ(s.api("POST", "/api/clean", json{{"report", 0}, {"ids", json::array()}}.dump()).status, 409);
  EXPECT_EQ(s.api("POST", "/api/security/remove", body.dump()).body, "busy\n");

  std::vector<std::string> phases;
  for (int i = 0; i < 500 && st["sec"]["running"]; ++i) {
    const std::string phase = st["sec"]["progress"]["phase"];
    if (phases.empty() || phases.back() != phase) phases.push_back(phase);
    std::this_thread::sleep_for(10ms);
    st = s.state();
  }
  ASSERT_FALSE(st["sec"]["running"]);
  phases.push_back(st["sec"]["progress"]["phase"]);
  EXPECT_EQ(phases.front(), "uninstall");
  EXPECT_EQ(phases.back(), "done");
  EXPECT_EQ(st["sec"]["progress"]["step"], 2);
  EXPECT_EQ(st["sec"]["progress"]["total"], 2);

  const json& result = st["sec"]["result"];
  EXPECT_EQ(result["removed"], (json{"Veraport", "기타 보안 프로그램 파일 (라온시큐어)", "보안 프로그램 설치 파일 1개"}));
  EXPECT_EQ(result["uninstalled"], json{"Veraport"});
  EXPECT_EQ(result["failed"], json::array());
  EXPECT_TRUE(result["reboot"]) << "an uninstaller ran";
  EXPECT_GT(result["bytes"].get<int64_t>(), 0);

  for (const char* name : {"Veraport", "com.wizvera.veraport.plist", "raonsecure", "com.raon.touchen.plist",
                           "veraport-mac.dmg"})
    EXPECT_TRUE(onDisk(s.home(std::string(".Trash/") + name))) << name;
  EXPECT_FALSE(onDisk(s.home("Applications/Veraport")));
  EXPECT_TRUE(onDisk(s.home("Downloads/holiday.dmg")));
  EXPECT_EQ(slurp(s.home("Library/Application Support/wizvera/delfino/NPKI/signCert.der")), "certificate");

  // A removed path is known, and gone; an unlisted one is unknown.
  EXPECT_EQ(s.api("POST", "/api/reveal", json{{"path", s.home("Downloads/veraport-mac.dmg")}}.dump()).status, 410);
  EXPECT_EQ(s.api("POST", "/api/reveal", json{{"path", s.home("Downloads/holiday.dmg")}}.dump()).status, 404);

  // Free again: a new search finds nothing left.
  report = s.post("/api/security");
  EXPECT_EQ(report["programs"], json::array());
  EXPECT_EQ(s.api("POST", "/api/scan").status, 200);
}

TEST(SecurityAPI, LinuxHasNoSecurityPrograms) {
  Sorvo s({"-serve"});
  ASSERT_GT(s.port, 0) << s.firstLine;
  const json report = s.post("/api/security");
  EXPECT_EQ(report["programs"], json::array());
  EXPECT_EQ(report["certs"], json::array());
  EXPECT_TRUE(report["fullDisk"]);
  EXPECT_GT(report["id"].get<int64_t>(), 0);
  EXPECT_EQ(s.api("POST", "/api/security/remove", json{{"report", report["id"]}, {"ids", {"sec/0"}}}.dump()).status,
            200);
  json st = s.state();
  for (int i = 0; i < 100 && st["sec"]["running"]; ++i) {
    std::this_thread::sleep_for(10ms);
    st = s.state();
  }
  EXPECT_EQ(st["sec"]["result"]["removed"], json::array());
}

// The security programs of the generated Windows home by name, with the
// paths of each below the fake root.
std::map<std::string, json> programsByName(const json& report) {
  std::map<std::string, json> out;
  for (const json& p : report["programs"]) out[p["name"]] = p;
  return out;
}

// Starts the removal of the named programs and follows it in the state
// until it ends: every progress seen, in order, and the final state.
std::pair<std::vector<json>, json> removeSecurity(const Sorvo& s, const json& report,
                                                  const std::vector<std::string>& names) {
  json ids = json::array();
  for (const json& p : report["programs"])
    if (std::find(names.begin(), names.end(), p["name"]) != names.end()) ids.push_back(p["id"]);
  EXPECT_EQ(ids.size(), names.size());
  EXPECT_EQ(s.api("POST", "/api/security/remove", json{{"report", report["id"]}, {"ids", ids}}.dump()).status, 200);
  std::vector<json> seen;
  json st = s.state();
  for (int i = 0; i < 1000; ++i) {
    if (st["sec"].contains("progress") && (seen.empty() || seen.back() != st["sec"]["progress"]))
      seen.push_back(st["sec"]["progress"]);
    if (!st["sec"]["running"]) break;
    std::this_thread::sleep_for(5ms);
    st = s.state();
  }
  return {seen, st};
}

TEST(SecurityAPI, WindowsListsRegisteredHiddenAndInstallerProgramsAndRemovesWhatNeedsNoAdministrator) {
  Sorvo s({"-serve"}, "ko", "windows");
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  const json report = s.post("/api/security");
  ASSERT_TRUE(report.is_object());
  std::vector<std::string> names;
  for (const json& p : report["programs"]) names.push_back(p["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"CrossEX Service", "Delfino G3", "MagicLine4NX", "AhnLab Safe Transaction",
                                             "IPinside LWS Agent", "TouchEn nxKey with E2E", "Veraport",
                                             "기타 보안 프로그램 파일", "기타 보안 프로그램 파일 (위즈베라)",
                                             "기타 보안 프로그램 파일 (인터리젠)", "보안 프로그램 설치 파일 2개"}));
  EXPECT_FALSE(report["admin"]);
  EXPECT_TRUE(report["needAdmin"]);
  EXPECT_EQ(report["certs"], json::array());
  auto programs = programsByName(report);
  const json& crossex = programs["CrossEX Service"];
  EXPECT_EQ(crossex["key"], "win:HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CrossEX Service");
  EXPECT_EQ(crossex["kind"], "program");
  EXPECT_EQ(crossex["vendor"], "이니라인");
  EXPECT_EQ(crossex["desc"], "보안 프로그램 연결 서비스");
  EXPECT_EQ(crossex["paths"][0]["path"], s.home("Program Files/iniLINE/CrossEX"));
  EXPECT_TRUE(crossex["selectable"]);
  EXPECT_EQ(crossex["note"], "제거 후 남은 파일을 정리하려면 관리자 권한이 필요합니다.");
  EXPECT_EQ(programs["Delfino G3"]["paths"][0]["path"], s.home("Program Files (x86)/Wizvera/Delfino"));
  EXPECT_EQ(crossex["uninstaller"], "\"%ProgramFiles%\\iniLINE\\CrossEX\\crossex\\UnInstallCrossEXService.exe\"");
  EXPECT_FALSE(programs["Veraport"].contains("uninstaller")) << "its uninstaller is gone";
  EXPECT_EQ(programs["TouchEn nxKey with E2E"]["paths"], json::array());
  EXPECT_EQ(programs["TouchEn nxKey with E2E"]["size"], 5120 * 1024) << "the registered size";
  // The maker's other files beside the registered program, never its
  // certificates; the machine's folders want an administrator.
  const json& wizvera = programs["기타 보안 프로그램 파일 (위즈베라)"];
  EXPECT_EQ(wizvera["kind"], "hidden");
  EXPECT_EQ(wizvera["paths"], (json{{{"path", s.home("Program Files (x86)/Wizvera/Common")}, {"size", wizvera["paths"][0]["size"]}},
                                    {{"path", s.home("Users/tester/AppData/Roaming/Wizvera/Delfino/delfino.ini")},
                                     {"size", wizvera["paths"][1]["size"]}}}));
  EXPECT_FALSE(wizvera["selectable"]);
  EXPECT_FALSE(wizvera["checked"]);
  EXPECT_EQ(wizvera["note"], "관리자 권한이 필요합니다. 관리자 권한으로 다시 시작하세요.");
  EXPECT_TRUE(programs["기타 보안 프로그램 파일 (인터리젠)"]["selectable"]);
  EXPECT_EQ(programs["보안 프로그램 설치 파일 2개"]["kind"], "installer");
  for (const json& p : report["programs"])
    for (const json& t : p["paths"]) {
      const std::string path = t["path"];
      EXPECT_EQ(path.find("NPKI"), std::string::npos) << path;
      EXPECT_EQ(path.find("V3"), std::string::npos) << path;
    }

  std::vector<std::string> chosen;
  for (const json& p : report["programs"])
    if (p["selectable"]) chosen.push_back(p["name"]);
  const auto [seen, st] = removeSecurity(s, report, chosen);
  ASSERT_FALSE(st["sec"]["running"]);
  // The steps seen come in order; the connection service's uninstaller runs last.
  const std::vector<json> steps{
      {{"phase", "uninstall"}, {"step", 0}, {"total", 5}, {"label", "Delfino G3"}},
      {{"phase", "uninstall"}, {"step", 1}, {"total", 5}, {"label", "AhnLab Safe Transaction"}},
      {{"phase", "uninstall"}, {"step", 2}, {"total", 5}, {"label", "IPinside LWS Agent"}},
      {{"phase", "uninstall"}, {"step", 3}, {"total", 5}, {"label", "CrossEX Service"}},
      {{"phase", "clean"}, {"step", 4}, {"total", 5}, {"label", "잔여 파일"}},
      {{"phase", "done"}, {"step", 5}, {"total", 5}, {"label", "완료"}}};
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), steps.back());
  auto next = steps.begin();
  for (const json& p : seen) {
    if (p["total"] == 0) continue;  // the job's state before its first step
    next = std::find(next, steps.end(), p);
    EXPECT_NE(next, steps.end()) << p.dump();
  }
  const json& result = st["sec"]["result"];
  EXPECT_EQ(result["uninstalled"], (json{"Delfino G3", "AhnLab Safe Transaction", "IPinside LWS Agent", "CrossEX Service"}));
  EXPECT_EQ(result["removed"], (json{"MagicLine4NX", "기타 보안 프로그램 파일 (인터리젠)", "보안 프로그램 설치 파일 2개"}));
  std::map<std::string, std::string> failed;
  for (const json& f : result["failed"]) failed[f["name"]] = f["reason"];
  EXPECT_EQ(failed, (std::map<std::string, std::string>{{"CrossEX Service", "제거되지 않음"},
                                                         {"Delfino G3", "제거되지 않음"},
                                                         {"AhnLab Safe Transaction", "제거되지 않음"},
                                                         {"IPinside LWS Agent", "제거되지 않음"},
                                                         {"TouchEn nxKey with E2E", "관리자 권한 필요"},
                                                         {"Veraport", "관리자 권한 필요"}}));
  EXPECT_TRUE(result["reboot"]);
  // The registration left without its uninstaller was exported, then deleted.
  const std::string dir = result.value("backupDir", "");
  ASSERT_TRUE(dir.starts_with(s.home("Users/tester/AppData/Local/Sorvo/Backup/"))) << dir;
  EXPECT_EQ(slurp(dir + "/001 MagicLine4NX.reg"),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
            "MagicLine4NX]\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  const std::string trash = s.home("Users/tester/.Trash");
  for (const char* name : {"MagicLine4NX", "Interezen", "TouchEn_nxKey_Installer_32bit.exe", "veraport-setup.msi"})
    EXPECT_TRUE(onDisk(trash + "/" + name)) << name;
  for (const char* rel : {"Program Files/iniLINE/CrossEX/crossex/crossex.exe", "Program Files (x86)/Wizvera/Delfino/delfino.exe",
                          "Program Files/AhnLab/V3 Lite/V3Lite.exe", "Program Files (x86)/Wizvera/Common/wizvera.dll",
                          "Users/tester/AppData/LocalLow/NPKI/kica/USER/signCert.der",
                          "Users/tester/AppData/Roaming/Wizvera/Delfino/NPKI/yessign/USER/signCert.der",
                          "Users/tester/Downloads/photos.zip"})
    EXPECT_TRUE(onDisk(s.home(rel))) << rel;

  // A new search no longer finds what went; the installed ones stay listed.
  const json again = s.post("/api/security");
  programs = programsByName(again);
  EXPECT_FALSE(programs.contains("MagicLine4NX"));
  EXPECT_FALSE(programs.contains("보안 프로그램 설치 파일 2개"));
  EXPECT_TRUE(programs.contains("CrossEX Service"));
  EXPECT_TRUE(programs.contains("Veraport"));
}

TEST(SecurityAPI, WindowsAsAdministratorDeletesTheMachinesRegistrationsAndFilesButNeverV3NorCertificates) {
  Sorvo s({"-serve"}, "ko", "windows-admin");
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  const json report = s.post("/api/security");
  EXPECT_TRUE(report["admin"]);
  EXPECT_FALSE(report["needAdmin"]);
  for (const json& p : report["programs"]) {
    EXPECT_TRUE(p["selectable"]) << p["name"];
    EXPECT_FALSE(p.contains("note")) << p["name"];
  }
  const auto [seen, st] = removeSecurity(s, report,
                                         {"TouchEn nxKey with E2E", "Veraport", "기타 보안 프로그램 파일",
                                          "기타 보안 프로그램 파일 (위즈베라)"});
  ASSERT_FALSE(st["sec"]["running"]);
  EXPECT_EQ(seen.back()["total"], 1) << "no uninstaller to run";
  const json& result = st["sec"]["result"];
  EXPECT_EQ(result["removed"], (json{"TouchEn nxKey with E2E", "Veraport", "기타 보안 프로그램 파일",
                                     "기타 보안 프로그램 파일 (위즈베라)"}));
  EXPECT_EQ(result["failed"], json::array());
  EXPECT_FALSE(result["reboot"]);
  const std::string dir = result.value("backupDir", "");
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(dir)) files.push_back(f.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"001 TouchEn nxKey.reg", "002 Veraport.reg"}));
  for (const char* rel : {"Program Files/printmade", "Program Files (x86)/Wizvera/Common",
                          "Users/tester/AppData/Roaming/Wizvera/Delfino/delfino.ini"})
    EXPECT_FALSE(onDisk(s.home(rel))) << rel;
  for (const char* rel : {"Program Files (x86)/Wizvera/Delfino/delfino.exe", "Program Files/AhnLab/V3 Lite/Uninst.exe",
                          "Users/tester/AppData/Roaming/Wizvera/Delfino/NPKI/yessign/USER/signCert.der"})
    EXPECT_TRUE(onDisk(s.home(rel))) << rel;
  // Deleted registrations are no longer found, nor offered as junk.
  const auto programs = programsByName(s.post("/api/security"));
  EXPECT_FALSE(programs.contains("Veraport"));
  EXPECT_FALSE(programs.contains("TouchEn nxKey with E2E"));
  ASSERT_EQ(s.api("POST", "/api/scan").status, 200);
  const json scan = s.waitPhase("ready");
  EXPECT_EQ(itemNamed(scan["report"], "registry", "제거 정보: Veraport"), nullptr);
}

}  // namespace
}  // namespace sorvo::server

namespace sorvo::server {
namespace {

// A bundle of the fake macOS home whose Info.plist names id.
void plantBundle(const Sorvo& s, const std::string& rel, const std::string& id) {
  plant(s.home(rel + "/Contents/MacOS/main"), std::string(20'000, 'x'));
  plant(s.home(rel + "/Contents/Info.plist"),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + id +
            "</string></dict></plist>");
}

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

TEST(AppsAPI, FakeMacHomeListsTheBuiltinAppsAndMovesTheChosenOnesToItsTrash) {
  Sorvo s({"-serve"}, "ko", "darwin");
  ASSERT_GT(s.port, 0) << s.firstLine;
  plantBundle(s, "Applications/Pages.app", "com.apple.iWork.Pages");
  plantBundle(s, "Applications/Numbers.app", "com.apple.iWork.Numbers");
  plantBundle(s, "Applications/GarageBand.app", "com.apple.garageband10");
  plantBundle(s, "Applications/Slack.app", "com.tinyspeck.slackmacgap");
  plantBundle(s, "Desktop/Keynote.app", "com.apple.iWork.Keynote");
  plant(s.home("Library/Application Support/GarageBand/Instruments/piano.exs"), std::string(50'000, 'p'));
  plant(s.home("Library/Audio/Apple Loops/Apple/loop.caf"), std::string(50'000, 'l'));
  plant(s.home("Library/Audio/Apple Loops/Mine/loop.caf"));
  std::filesystem::create_directories(s.home("System/Applications/Utilities/Terminal.app"));
  std::filesystem::create_directories(s.home("System/Applications/Safari.app"));
  const int64_t used = std::time(nullptr) - 10 * 86'400;
  plant(s.home("lastused.json"), "{\"Applications/Pages.app\": " + std::to_string(used) + "}");

  const json report = s.post("/api/apps");
  ASSERT_TRUE(report.is_object());
  std::map<std::string, json> apps;
  int64_t total = 0;
  for (const json& a : report["apps"]) {
    apps[a["name"]] = a;
    total += a["size"].get<int64_t>();
  }
  ASSERT_EQ(apps.size(), 3u) << report.dump();
  EXPECT_EQ(report["total"], total);
  EXPECT_EQ(report["protected"], json::array({"Safari", "Terminal"}));
  EXPECT_FALSE(report.contains("notes"));
  EXPECT_FALSE(report.contains("empty"));
  EXPECT_EQ(apps["Pages"]["lastUsed"], used);
  EXPECT_FALSE(apps["Pages"]["unused"]);
  EXPECT_FALSE(apps["Pages"]["checked"]);
  EXPECT_EQ(apps["Numbers"]["lastUsed"], 0);
  EXPECT_TRUE(apps["Numbers"]["checked"]);
  EXPECT_EQ(apps["Numbers"]["extras"], json::array());
  EXPECT_EQ(apps["GarageBand"]["path"], s.home("Applications/GarageBand.app"));
  EXPECT_EQ(apps["GarageBand"]["bundleId"], "com.apple.garageband10");
  ASSERT_EQ(apps["GarageBand"]["extras"].size(), 2u);
  EXPECT_EQ(apps["GarageBand"]["extras"][1]["path"], s.home("Library/Audio/Apple Loops/Apple"));
  EXPECT_EQ(report["apps"][0]["name"], "GarageBand") << "largest first";
  EXPECT_FALSE(apps["Pages"].contains("noUsage"));
  EXPECT_EQ(s.get("/appicon?id=app/99").status, 404);
  // A listed bundle is a path the page may reveal (no opener runs here);
  // the copy on the Desktop is not.
  EXPECT_EQ(s.api("POST", "/api/reveal", json{{"path", s.home("Applications/Pages.app")}}.dump()).status, 500);
  EXPECT_EQ(s.api("POST", "/api/reveal", json{{"path", s.home("Desktop/Keynote.app")}}.dump()).status, 404);

  const json stale{{"report", report["id"].get<int64_t>() + 1}, {"ids", {"app/0"}}};
  EXPECT_EQ(s.api("POST", "/api/apps/remove", stale.dump()).body, "stale report\n");
  EXPECT_EQ(s.api("POST", "/api/apps/remove", "{\"ids\": 3}").status, 400);

  // Numbers changes its identity after the scan.
  plant(s.home("Applications/Numbers.app/Contents/Info.plist"),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.x"
        "</string></dict></plist>");
  const json result = s.post("/api/apps/remove",
                             json{{"report", report["id"]}, {"ids", {apps["GarageBand"]["id"], apps["Numbers"]["id"]}}}.dump());
  EXPECT_EQ(result["removed"], json::array({"GarageBand"}));
  EXPECT_EQ(result["bytes"], apps["GarageBand"]["size"]);
  ASSERT_EQ(result["failed"].size(), 1u);
  EXPECT_EQ(result["failed"][0]["name"], "Numbers");
  EXPECT_EQ(result["failed"][0]["reason"], "검사 후 변경됨");
  EXPECT_FALSE(result.contains("reason"));
  EXPECT_EQ(entries(s.home(".Trash")), (std::set<std::string>{"GarageBand.app", "GarageBand", "Apple"}));
  EXPECT_TRUE(onDisk(s.home("Library/Audio/Apple Loops/Mine/loop.caf")));
  EXPECT_TRUE(onDisk(s.home("Applications/Numbers.app")));
  EXPECT_TRUE(onDisk(s.home("Applications/Pages.app")));
}

TEST(AppsAPI, LinuxSaysTheToolIsNotSupported) {
  Sorvo s({"-serve"});
  ASSERT_GT(s.port, 0) << s.firstLine;
  const json report = s.post("/api/apps");
  EXPECT_EQ(report["apps"], json::array());
  EXPECT_EQ(report["protected"], json::array());
  EXPECT_EQ(report["empty"], "Linux에서는 지원하지 않습니다.");
  const json result = s.post("/api/apps/remove", json{{"report", report["id"]}, {"ids", {"app/0"}}}.dump());
  EXPECT_EQ(result["removed"], json::array());
  EXPECT_EQ(result["failed"], json::array());
}

}  // namespace
}  // namespace sorvo::server

namespace sorvo::server {
namespace {

TEST(AppsAPI, SimulatedWindowsListsTheSeededPackagesAndRemovesThemWithABackup) {
  for (const bool admin : {false, true}) {
    SCOPED_TRACE(admin ? "administrator" : "user");
    Sorvo s({"-serve"}, "ko", admin ? "windows-admin" : "windows");
    ASSERT_EQ(s.buildError, "");
    ASSERT_GT(s.port, 0) << s.firstLine;
    const json report = s.post("/api/apps");
    std::vector<std::string> names;
    for (const json& a : report["apps"]) {
      names.push_back(a["name"]);
      EXPECT_TRUE(a["noUsage"]);
      EXPECT_FALSE(a["checked"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Clipchamp", "King 게임 (Candy Crush 등): CandyCrushSaga", "Spotify",
                                               "날씨", "뉴스", "미디어 플레이어 (그루브 음악)"}));
    EXPECT_EQ(report["protected"], json::array({"Microsoft Store", "계산기", "그림판", "메모장"}));
    ASSERT_EQ(report["notes"].size(), 3u);
    EXPECT_EQ(report["notes"][0], "Microsoft Store, 계산기, 그림판 등 Windows에 필요한 앱은 표시하지 않습니다.");
    EXPECT_GT(report["apps"][4]["size"].get<int64_t>(), 60'000);
    EXPECT_EQ(s.get("/appicon?id=app/0").status, 404);

    const json result = s.post("/api/apps/remove", json{{"report", report["id"]}, {"ids", {"app/3", "app/4"}}}.dump());
    EXPECT_EQ(result["removed"], json::array({"날씨", "뉴스"}));
    EXPECT_EQ(result["failed"], json::array());
    EXPECT_EQ(result["note"], admin ? "모든 사용자 계정에서 삭제하고, Windows가 앱을 자동으로 다시 설치하지 않도록 설정했습니다."
                                    : "이 사용자 계정에서 Windows가 추천 앱을 자동으로 설치하지 않도록 설정했습니다.");
    const std::string backups = result["backupDir"];
    EXPECT_TRUE(backups.starts_with(s.home("Users/tester/AppData/Local/Sorvo/Backup/"))) << backups;
    EXPECT_TRUE(slurp(backups + "/001 ContentDeliveryManager.reg").find("ContentDeliveryManager]") != std::string::npos);
    // The removed packages are no longer offered.
    EXPECT_EQ(s.post("/api/apps")["apps"].size(), 4u);
  }
}

// ---- The app uninstaller ----

TEST(UninstallAPI, ListsInstalledAppsWithTheirOwnLeftoversAndRemovesThemToTheTrash) {
  Sorvo s({"-serve"}, "ko", "darwin");
  ASSERT_GT(s.port, 0) << s.firstLine;
  plantBundle(s, "Applications/Pixel.app", "com.pixelworks.pixel");
  plantBundle(s, "Applications/Pixel Studio.app", "com.pixelworks.pixelstudio");
  plantBundle(s, "Applications/Xcode.app", "com.apple.dt.Xcode");
  plantBundle(s, "Applications/Sorvo.app", "kr.sorvo.app");
  plantBundle(s, "Applications/Utilities/Disk Tool.app", "com.diskworks.tool");
  plant(s.home("Library/Application Support/Pixel/brushes.db"), std::string(5000, 'b'));
  plant(s.home("Library/Caches/com.pixelworks.pixel/tile"), std::string(5000, 't'));
  plant(s.home("Library/Preferences/com.pixelworks.pixel.plist"));
  plant(s.home("Library/Application Support/Pixel Studio/projects.db"), std::string(90000, 'p'));
  plant(s.home("Library/Caches/com.pixelworks.pixelstudio/render"), std::string(90000, 'r'));
  plant(s.home("Library/Caches/com.pixelworks.pixel.render"));  // a longer identifier no other app owns

  const json r = s.post("/api/uninstall");
  ASSERT_TRUE(r.is_object());
  ASSERT_EQ(r["apps"].size(), 2u) << r.dump(1);
  EXPECT_FALSE(r.contains("empty"));
  const json& studio = r["apps"][0];
  const json& pixel = r["apps"][1];
  EXPECT_EQ(studio["name"], "Pixel Studio");
  EXPECT_EQ(studio["id"], "u/0");
  EXPECT_EQ(pixel["id"], "u/1");
  EXPECT_EQ(pixel["bundleId"], "com.pixelworks.pixel");
  EXPECT_EQ(pixel["path"], s.home("Applications/Pixel.app"));
  std::vector<std::string> left;
  for (const json& t : pixel["leftovers"]) left.push_back(t["path"]);
  EXPECT_EQ(left, (std::vector<std::string>{s.home("Library/Application Support/Pixel"),
                                            s.home("Library/Caches/com.pixelworks.pixel"),
                                            s.home("Library/Caches/com.pixelworks.pixel.render"),
                                            s.home("Library/Preferences/com.pixelworks.pixel.plist")}));
  EXPECT_EQ(studio["leftovers"].size(), 2u);
  EXPECT_EQ(pixel["size"], pixel["appSize"].get<int64_t>() + pixel["leftSize"].get<int64_t>());
  EXPECT_EQ(r["total"], studio["size"].get<int64_t>() + pixel["size"].get<int64_t>());
  EXPECT_EQ(pixel["running"], false);
  EXPECT_FALSE(pixel.contains("vendor"));
  EXPECT_FALSE(pixel.contains("noUsage"));
  EXPECT_EQ(s.get("/appicon?id=u/7").status, 404);

  // Removals name the report they act on.
  EXPECT_EQ(s.api("POST", "/api/uninstall/remove", json{{"report", r["id"].get<int64_t>() + 1}, {"ids", {"u/1"}}}.dump()).body,
            "busy or stale\n");
  EXPECT_EQ(s.api("POST", "/api/uninstall/remove", "{\"report\": \"x\"}").status, 400);

  // Pixel Studio's bundle was replaced by another app since the scan.
  plant(s.home("Applications/Pixel Studio.app/Contents/Info.plist"),
        "<plist><dict><key>CFBundleIdentifier</key><string>com.other.app</string></dict></plist>");
  const json res = s.post("/api/uninstall/remove", json{{"report", r["id"]}, {"ids", {"u/0", "u/1"}}}.dump());
  EXPECT_EQ(res["removed"], json{"Pixel"});
  EXPECT_EQ(res["failed"], (json{{{"name", "Pixel Studio"}, {"path", s.home("Applications/Pixel Studio.app")},
                                  {"reason", "검사 후 변경됨"}}}));
  EXPECT_FALSE(res.contains("reason"));
  EXPECT_EQ(res["bytes"], pixel["size"]);
  EXPECT_EQ(entries(s.home(".Trash")), (std::set<std::string>{"Pixel", "Pixel.app", "com.pixelworks.pixel",
                                                              "com.pixelworks.pixel.plist", "com.pixelworks.pixel.render"}));
  for (const char* rel : {"Applications/Pixel Studio.app", "Applications/Xcode.app", "Applications/Sorvo.app",
                          "Library/Application Support/Pixel Studio", "Library/Caches/com.pixelworks.pixelstudio"})
    EXPECT_TRUE(onDisk(s.home(rel))) << rel;
  // What the report listed is known to the reveal, and now gone.
  EXPECT_EQ(s.api("POST", "/api/reveal", json{{"path", s.home("Library/Caches/com.pixelworks.pixel")}}.dump()).status,
            410);
  EXPECT_EQ(s.post("/api/uninstall")["apps"].size(), 1u);
}

TEST(UninstallAPI, LinuxIsNotSupported) {
  Sorvo s({"-serve"}, "en");
  ASSERT_GT(s.port, 0) << s.firstLine;
  const json r = s.post("/api/uninstall");
  EXPECT_EQ(r["apps"], json::array());
  EXPECT_EQ(r["total"], 0);
  EXPECT_EQ(r["empty"], "Not supported on Linux.");
  const json res = s.post("/api/uninstall/remove", json{{"report", r["id"]}, {"ids", {"u/0"}}}.dump());
  EXPECT_EQ(res, (json{{"removed", json::array()}, {"bytes", 0}, {"failed", json::array()}}));
}

}  // namespace
}  // namespace sorvo::server

namespace sorvo::server {
namespace {

const json* appNamed(const json& report, const std::string& name) {
  for (const json& a : report["apps"])
    if (a["name"] == name) return &a;
  return nullptr;
}

TEST(UninstallAPI, WindowsRunsTheRecordedUninstallersAndAnswersAsSeeded) {
  Sorvo s({"-serve"}, "ko", "windows-admin");
  ASSERT_EQ(s.buildError, "");
  ASSERT_GT(s.port, 0) << s.firstLine;
  const json r = s.post("/api/uninstall");
  for (const char* never : {"Driver Component", "Security Update KB5034441"})
    EXPECT_EQ(appNamed(r, never), nullptr) << never;
  const json* acme = appNamed(r, "Acme Photo 3.2 (x64)");
  ASSERT_NE(acme, nullptr) << r.dump(1);
  EXPECT_EQ((*acme)["vendor"], "AcmeSoft");
  EXPECT_EQ((*acme)["noUsage"], true);
  EXPECT_EQ((*acme)["appSize"], 80 * 1024);
  EXPECT_EQ((*acme)["path"], s.home("Program Files/Acme Photo"));
  std::vector<std::string> left;
  for (const json& t : (*acme)["leftovers"]) left.push_back(t["path"]);
  const std::string user = s.home("Users/tester/");
  EXPECT_EQ(left, (std::vector<std::string>{user + "AppData/Roaming/Acme Photo", user + "AppData/Local/AcmeSoft/Acme Photo",
                                            s.home("ProgramData/Acme Photo")}));
  EXPECT_EQ(s.get("/appicon?id=" + (*acme)["id"].get<std::string>()).status, 404);

  json ids = json::array();
  for (const char* name : {"Acme Photo 3.2 (x64)", "Tidy Notes 1.4.0", "PhotoFrame", "Notion"}) {
    const json* a = appNamed(r, name);
    ASSERT_NE(a, nullptr) << name;
    ids.push_back((*a)["id"]);
  }
  const json res = s.post("/api/uninstall/remove", json{{"report", r["id"]}, {"ids", ids}}.dump());
  EXPECT_EQ(res["removed"], json{"Acme Photo 3.2 (x64)"});
  std::map<std::string, std::string> reasons;
  for (const json& f : res["failed"]) reasons[f["name"]] = f["reason"];
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{{"Tidy Notes 1.4.0", "제거되지 않음"},
                                                         {"PhotoFrame", "제거 프로그램 없음"},
                                                         {"Notion", "제거 프로그램 없음"}}));
  EXPECT_EQ(res["bytes"], (*acme)["size"]);
  EXPECT_EQ(entries(user + ".Trash"), (std::set<std::string>{"Acme Photo", "Acme Photo 2", "Acme Photo 3", "Acme Photo 4"}));
  EXPECT_TRUE(onDisk(user + "AppData/Roaming/Tidy Notes"));
  EXPECT_TRUE(onDisk(s.home("Program Files/PhotoFrame")));
  // The registration went with the program, so a new scan lists it no more.
  EXPECT_EQ(appNamed(s.post("/api/uninstall"), "Acme Photo 3.2 (x64)"), nullptr);
}

}  // namespace
}  // namespace sorvo::server
