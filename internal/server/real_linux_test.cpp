// The real sorvo binary on a real Linux home: run by an unprivileged user
// over a home and a temporary folder of its own that tools/real_linux_home.sh
// filled, beside files of another user, driven over real HTTP.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/clean/test_support.h"
#include "internal/server/test_http.h"

namespace sorvo::server {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using clean::testing::exists;
using clean::testing::slurp;
using testing::rawRequest;
using testing::Reply;

// Runs argv with the environment env, as user pw when given, with its
// standard output and error on a pipe.
class Process {
 public:
  Process(std::vector<std::string> argv, const std::map<std::string, std::string>& env, const passwd* pw) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> vars;
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      if (pw && (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0)) ::_exit(126);
      std::vector<char*> args, envp;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      for (auto& v : vars) envp.push_back(v.data());
      envp.push_back(nullptr);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = ::fdopen(out[0], "r");
  }
  ~Process() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
  }

  std::string line() {
    char buf[4096];
    return out_ && std::fgets(buf, sizeof buf, out_) ? buf : "";
  }
  // The first line that gives the page's address, passing over the update
  // check's messages, which may come first; "" at the end.
  std::string addressLine() {
    for (std::string l = line();; l = line())
      if (l.empty() || l.find("http://127.0.0.1:") != std::string::npos) return l;
  }
  // The exit status, waiting for it.
  int status() {
    int st = 0;
    ::waitpid(pid_, &st, 0);
    ended_ = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  FILE* out_ = nullptr;
};

// The API of a serving sorvo whose first line gave its address.
struct Api {
  int port = 0;
  std::string token;

  explicit Api(const std::string& firstLine) {
    std::smatch m;
    static const std::regex url(R"(http://127\.0\.0\.1:(\d+)/#([0-9a-f]{48}))");
    if (std::regex_search(firstLine, m, url)) {
      port = std::stoi(m[1]);
      token = m[2];
    }
  }
  json call(const std::string& method, const std::string& path, const std::string& body = "") const {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    Reply r = rawRequest(port, method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\nX-Sorvo-Token: " + token +
                                   "\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body);
    return json::parse(r.body, nullptr, false);
  }
  json waitPhase(const std::string& want) const {
    json s;
    for (int i = 0; i < 1500; ++i) {
      s = call("GET", "/api/state");
      if (s["phase"] == want) break;
      std::this_thread::sleep_for(20ms);
    }
    return s;
  }
};

void chown(const std::string& path, const passwd* pw) {
  if (::lchown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("lchown " + path);
}

void makeOld(const std::string& path) {
  const auto old = std::chrono::system_clock::now() - std::chrono::hours(24 * 10);
  clean::testing::setTreeTime(path, old);
}

// The environment of a desktop session of the user, with its home and
// temporary folder set to the test's; the update check stays on loopback.
std::map<std::string, std::string> sessionEnv(const std::string& home, const std::string& tmp) {
  return {{"HOME", home},
          {"TMPDIR", tmp},
          {"PATH", "/usr/local/bin:/usr/bin:/bin"},
          {"SORVO_LANG", "ko"},
          {"SORVO_UPDATE_URL", "http://127.0.0.1:9/check"}};
}

class RealLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    // Another user's files and a user to run as: only root can make both.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up files of two users";
    user = ::getpwnam("nobody");
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    home = base.dir("home");
    tmp = base.dir("tmp");
    chown(home, user);
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);  // shared, as /tmp is
  }

  clean::testing::TempDir base;
  const passwd* user = nullptr;
  std::string home, tmp;
};

TEST_F(RealLinux, OffersOnlyTheUsersOwnJunkAndCleansItIntoTheXdgTrash) {
  Process fill({"/bin/sh", SORVO_SOURCE_DIR "/tools/real_linux_home.sh", home, tmp}, {{"PATH", "/usr/bin:/bin"}},
               user);
  ASSERT_EQ(fill.status(), 0) << fill.line();
  // Another user's old temporary files, and a cache folder root left in
  // the home; outside every root, a file the user could remove.
  const std::string others = base.file("tmp/others-old.part", std::string(8192, 'o'));
  const std::string othersDir = base.file("tmp/others-build/obj.o", std::string(8192, 'o'));
  const std::string rootCache = base.file("home/.cache/left-by-root/blob", std::string(8192, 'r'));
  makeOld(others);
  makeOld(base / "tmp/others-build");
  const std::string outside = base.file("outside/old.part", std::string(8192, 'x'));
  chown(base / "outside", user);
  chown(outside, user);
  makeOld(outside);

  Process sorvo({SORVO_BINARY, "-serve", "-port", "0"}, sessionEnv(home, tmp), user);
  const std::string first = sorvo.addressLine();
  Api api(first);
  ASSERT_GT(api.port, 0) << first;
  EXPECT_EQ(first.find("가짜"), std::string::npos) << "the real home is no fake one";

  api.call("POST", "/api/scan");
  json st = api.waitPhase("ready");
  ASSERT_EQ(st["phase"], "ready") << st.dump();
  const json& report = st["report"];

  // What is offered in the test's folders, by category and path; the
  // machine's own /var/tmp and /var/crash may add the user's entries there.
  std::map<std::string, std::string> offered;  // path -> item id
  std::set<std::string> cats;
  for (const json& c : report["categories"])
    for (const json& it : c["items"])
      for (const json& t : it["paths"]) {
        const std::string p = t["path"];
        if (p.starts_with(base.path() + "/")) {
          offered[p] = it["id"];
          cats.insert(std::string(c["id"]) + " " + p.substr(base.path().size()));
        } else {
          EXPECT_TRUE(p.starts_with("/var/tmp/") || p.starts_with("/var/crash/")) << p;
          struct stat sb {};
          if (::lstat(p.c_str(), &sb) == 0) {
            EXPECT_EQ(sb.st_uid, user->pw_uid) << p;
          }
        }
      }
  const std::set<std::string> want = {
      "app-cache /home/.cache/sorvo-demo-app",
      "app-cache /home/.cache/thumbnails",
      "dev /home/.cache/pip",
      "temp /tmp/sorvo-demo-old.part",
      "temp /tmp/sorvo-demo-build",
      "broken /home/.config/autostart/gone-helper.desktop",
      "broken /home/.local/bin/removed-tool",
  };
  EXPECT_EQ(cats, want) << report.dump();

  std::set<std::string> ids;
  for (const auto& [path, id] : offered) ids.insert(id);
  api.call("POST", "/api/clean", json{{"report", report["id"]}, {"ids", ids}}.dump());
  st = api.waitPhase("done");
  ASSERT_EQ(st["phase"], "done") << st.dump();
  EXPECT_TRUE(st["result"]["skipped"].empty()) << st["result"]["skipped"].dump();

  // Deleted: the caches emptied in place, the user's old temporary files.
  for (const char* emptied : {".cache/sorvo-demo-app", ".cache/thumbnails", ".cache/pip"}) {
    ASSERT_TRUE(exists(home + "/" + emptied)) << emptied;
    EXPECT_TRUE(std::filesystem::is_empty(home + "/" + emptied)) << emptied;
  }
  for (const char* gone : {"sorvo-demo-old.part", "sorvo-demo-build"}) EXPECT_FALSE(exists(tmp + "/" + gone)) << gone;
  // Trashed, each with an info file as the freedesktop.org layout has it.
  const std::string trash = home + "/.local/share/Trash";
  for (const char* rel : {".config/autostart/gone-helper.desktop", ".local/bin/removed-tool"}) {
    const std::string name = std::filesystem::path(rel).filename();
    EXPECT_FALSE(exists(home + "/" + rel)) << rel;
    EXPECT_TRUE(exists(trash + "/files/" + name)) << name;
    const std::string info = slurp(trash + "/info/" + name + ".trashinfo");
    EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + home + "/" + rel +
                                                  "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
    struct stat sb {};
    ASSERT_EQ(::stat((trash + "/info/" + name + ".trashinfo").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, user->pw_uid);
  }
  // Everything else survives: the fresh file, the other user's, root's
  // cache, the user's own data and what lies outside every root.
  for (const std::string& kept :
       {tmp + "/sorvo-demo-fresh.part", others, othersDir, rootCache, outside, home + "/Documents/thesis.odt",
        home + "/.ssh/id_ed25519", home + "/.bashrc", home + "/.local/share/keyrings/login.keyring",
        home + "/.local/bin/my-sh", home + "/.config/autostart/shell.desktop"})
    EXPECT_TRUE(exists(kept)) << kept;
}

TEST_F(RealLinux, RootRefusesTheRealHomeWithoutTheOption) {
  // Root's real home is /root whatever HOME says; the refusal comes before
  // anything is read.
  Process refused({SORVO_BINARY, "-serve", "-port", "0"}, sessionEnv(home, tmp), nullptr);
  EXPECT_EQ(refused.line(), "Sorvo 오류: root로는 실행하지 않습니다. root의 홈(/root)을 정리하려면 -allow-root를 붙이세요\n");
  EXPECT_EQ(refused.status(), 1);

  Process allowed({SORVO_BINARY, "-serve", "-port", "0", "-allow-root"}, sessionEnv(home, tmp), nullptr);
  const std::string first = allowed.addressLine();
  Api api(first);
  ASSERT_GT(api.port, 0) << first;
  EXPECT_EQ(api.call("GET", "/api/state")["os"], "linux");
}

TEST_F(RealLinux, AHomeThatIsNotTheUsersOwnIsRefused) {
  for (const std::string& bad : {std::string("/"), tmp, std::string("relative/home"), base / "missing"}) {
    Process sorvo({SORVO_BINARY, "-serve", "-port", "0"}, sessionEnv(bad, tmp), user);
    EXPECT_TRUE(sorvo.line().starts_with("Sorvo 오류: 홈 폴더를 찾을 수 없습니다")) << bad;
    EXPECT_EQ(sorvo.status(), 1) << bad;
  }
}

}  // namespace
}  // namespace sorvo::server
