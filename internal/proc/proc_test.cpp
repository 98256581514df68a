#include "internal/proc/proc.h"

#include <gtest/gtest.h>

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

TEST(FindOnPath, FindsExecutablesOnly) {
  EXPECT_FALSE(FindOnPath("sh").empty());
  EXPECT_EQ(FindOnPath("no-such-program-here"), "");
  EXPECT_EQ(FindOnPath("/bin/sh"), "");
}

}  // namespace
}  // namespace sorvo::proc
