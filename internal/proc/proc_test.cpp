#include "internal/proc/proc.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace sorvo::proc {
namespace {

using namespace std::chrono_literals;

Command sh(std::string script, std::chrono::milliseconds limit = 5s) {
  return Command{"/bin/sh", {"-c", std::move(script)}, limit};
}

TEST(Run, CollectsStandardOutputAndExitStatus) {
  Output o = proc::Run(sh("printf 'a b\\n'; echo oops >&2; exit 3"));
  EXPECT_EQ(o.out, "a b\n");
  EXPECT_EQ(o.outcome, Outcome::Exited);
  EXPECT_EQ(o.status, 3);
  EXPECT_FALSE(o.succeeded());
  EXPECT_TRUE(proc::Run(sh("true")).succeeded());
}

TEST(Run, StderrOnlyWhenAsked) {
  Command c = sh("echo out; echo err >&2");
  c.withStderr = true;
  Output o = proc::Run(c);
  EXPECT_NE(o.out.find("out"), std::string::npos);
  EXPECT_NE(o.out.find("err"), std::string::npos);
}

TEST(Run, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  Output o = proc::Run(Command{"/bin/echo", {"$HOME", "a;b", "'q'"}, 5s});
  EXPECT_EQ(o.out, "$HOME a;b 'q'\n");
}

TEST(Run, MissingToolIsASpawnFailure) {
  Output o = proc::Run(Command{"/nonexistent/tool", {}, 5s});
  EXPECT_EQ(o.outcome, Outcome::SpawnFailed);
  EXPECT_TRUE(errors::IsErrno(o.err, ENOENT));
  EXPECT_EQ(o.out, "");
}

TEST(Run, TimeoutKillsTheWholeGroupAndKeepsEarlierOutput) {
  auto start = std::chrono::steady_clock::now();
  // The grandchild holds the pipe open; only killing the group ends it.
  Output o = proc::Run(sh("echo early; sleep 30 & sleep 30", 300ms));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(o.outcome, Outcome::TimedOut);
  EXPECT_EQ(o.out, "early\n");
  EXPECT_LT(took, 10s);
}

TEST(Run, SignalledChildIsReported) {
  Output o = proc::Run(sh("kill -9 $$"));
  EXPECT_EQ(o.outcome, Outcome::Signaled);
  EXPECT_EQ(o.status, 9);
}

TEST(Run, OutputBeyondTheCapEndsTheRun) {
  Command c = sh("yes");
  c.maxOutput = 1000;
  Output o = proc::Run(c);
  EXPECT_EQ(o.outcome, Outcome::TimedOut);
  EXPECT_EQ(o.out.size(), 1000u);
}

TEST(Start, RunsDetachedInASessionOfItsOwn) {
  char dir[] = "/tmp/sorvo-start-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/sid";
  // The child writes its session id and its own pid: equal when it leads a new session.
  ASSERT_FALSE(Start("/bin/sh", {"-c", "ps -o sid= -p $$ | tr -d ' ' > \"$0\"; echo $$ >> \"$0\"", out}));
  std::string text;
  for (int i = 0; i < 200 && text.find('\n', text.find('\n') + 1) == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
    FILE* f = std::fopen(out.c_str(), "r");
    if (!f) continue;
    char buf[64] = {};
    text.assign(buf, std::fread(buf, 1, sizeof buf - 1, f));
    std::fclose(f);
  }
  auto nl = text.find('\n');
  ASSERT_NE(nl, std::string::npos) << text;
  EXPECT_EQ(text.substr(0, nl), text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1));
  EXPECT_TRUE(errors::IsErrno(Start("/nonexistent/tool", {}), ENOENT));
  std::remove(out.c_str());
  rmdir(dir);
}

// Whether the process is still there (a zombie no longer counts).
bool alive(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char state = 0;
  int got = std::fscanf(f, "%*d %*s %c", &state);
  std::fclose(f);
  return got == 1 && state != 'Z';
}

// The first line of path once it has one, or "".
std::string firstLineOf(const std::string& path) {
  for (int i = 0; i < 250; ++i) {
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      char buf[256] = {};
      bool got = std::fgets(buf, sizeof buf, f) != nullptr;
      std::fclose(f);
      std::string line = buf;
      if (got && line.ends_with("\n")) return line.substr(0, line.size() - 1);
    }
    std::this_thread::sleep_for(20ms);
  }
  return "";
}

TEST(Launch, JudgedByExitStatusWithoutWaitingForWhatItLeftRunning) {
  char dir[] = "/tmp/sorvo-launch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string pidFile = std::string(dir) + "/child", slowFile = std::string(dir) + "/slow";
  auto shWith = [](std::string script, std::string arg, std::chrono::milliseconds limit) {
    return Command{"/bin/sh", {"-c", std::move(script), std::move(arg)}, limit};
  };
  // Like an opener that starts a browser: the child inherits the output and
  // outlives the opener by far.
  Output o = Launch(shWith("sleep 30 & echo $! > \"$0\"", pidFile, 10s));
  EXPECT_EQ(o.outcome, Outcome::Exited);
  EXPECT_EQ(o.status, 0);
  Output f = Launch(sh("exit 3"));
  EXPECT_EQ(f.outcome, Outcome::Exited);
  EXPECT_EQ(f.status, 3);

  const std::string child = firstLineOf(pidFile);
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(alive(std::stoi(child))) << "what the program launched was ended";
  ::kill(std::stoi(child), SIGKILL);

  // One that outlives its limit is reported and left alone.
  Output slow = Launch(shWith("echo $$ > \"$0\"; exec sleep 30", slowFile, 300ms));
  EXPECT_EQ(slow.outcome, Outcome::TimedOut);
  const std::string slowPid = firstLineOf(slowFile);
  ASSERT_FALSE(slowPid.empty());
  EXPECT_TRUE(alive(std::stoi(slowPid)));
  ::kill(std::stoi(slowPid), SIGKILL);

  EXPECT_TRUE(errors::IsErrno(Launch(Command{"/nonexistent/tool", {}}).err, ENOENT));
  std::remove(pidFile.c_str());
  std::remove(slowFile.c_str());
  rmdir(dir);
}

TEST(FindOnPath, FindsExecutablesOnly) {
  EXPECT_FALSE(FindOnPath("sh").empty());
  EXPECT_EQ(FindOnPath("no-such-program-here"), "");
  EXPECT_EQ(FindOnPath("/bin/sh"), "");
}

}  // namespace
}  // namespace sorvo::proc
