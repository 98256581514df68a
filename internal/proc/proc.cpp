#include "internal/proc/proc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

extern char** environ;

namespace sorvo::proc {

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Waits for the child until the deadline; false when it is still running.
bool reap(pid_t pid, Clock::time_point deadline, int& wstatus) {
  for (;;) {
    pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // nothing left to wait for
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The outcome of a child that has ended with wstatus.
void judge(int wstatus, Output& res) {
  if (WIFEXITED(wstatus)) {
    res.outcome = Outcome::Exited;
    res.status = WEXITSTATUS(wstatus);
  } else {
    res.outcome = Outcome::Signaled;
    res.status = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : -1;
  }
}

void killGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

}  // namespace

int CloseOnExecPipe(int fds[2]) {
#if defined(__linux__)
  return ::pipe2(fds, O_CLOEXEC);
#else
  if (::pipe(fds) != 0) return -1;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return 0;
#endif
}

Output Run(const Command& cmd) {
  Output res;
  int pipefd[2];
  if (CloseOnExecPipe(pipefd) != 0) {
    res.err = errors::FromErrno("pipe");
    return res;
  }
  Fd readEnd{pipefd[0]}, writeEnd{pipefd[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 1);
  if (cmd.withStderr)
    posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  // A process group of its own, so a time-out ends everything it started;
  // default signal handling and an empty mask whatever this process uses.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(cmd.tool.c_str()));
  for (const std::string& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, cmd.tool.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  writeEnd.reset();
  if (rc != 0) {
    res.err = errors::Sys(rc, "start " + cmd.tool);
    return res;
  }

  const auto deadline = Clock::now() + cmd.limit;
  bool timedOut = false;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{readEnd.fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    ssize_t got = ::read(readEnd.fd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // end of output
    res.out.append(buf, static_cast<size_t>(got));
    if (res.out.size() > cmd.maxOutput) {
      res.out.resize(cmd.maxOutput);
      timedOut = true;
      break;
    }
  }
  readEnd.reset();

  int wstatus = 0;
  if (timedOut || !reap(pid, deadline, wstatus)) {
    killGroup(pid);
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    res.outcome = Outcome::TimedOut;
    return res;
  }
  judge(wstatus, res);
  return res;
}

namespace {

// Spawns the program in a session of its own with its standard streams on
// /dev/null, so nothing it leaves behind holds our pipes or our terminal.
errors::ErrorOr<pid_t> spawnDetached(const std::string& tool, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, tool.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return errors::Fail(errors::Sys(rc, "start " + tool));
  return pid;
}

// Reaps the child on a thread of its own and hands its wait status to ended.
void reapInBackground(pid_t pid, std::function<void(int)> ended) {
  std::thread([pid, ended = std::move(ended)] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    ended(st);
  }).detach();
}

}  // namespace

errors::Error Start(const std::string& tool, const std::vector<std::string>& args) {
  SORVO_TRY_ASSIGN(const pid_t pid, spawnDetached(tool, args));
  reapInBackground(pid, [](int) {});
  return {};
}

Output Launch(const Command& cmd) {
  Output res;
  auto pid = spawnDetached(cmd.tool, cmd.args);
  if (!pid) {
    res.err = pid.error();
    return res;
  }
  auto exited = std::make_shared<std::promise<int>>();
  std::future<int> status = exited->get_future();
  reapInBackground(*pid, [exited](int st) { exited->set_value(st); });
  if (status.wait_for(cmd.limit) != std::future_status::ready) {
    res.outcome = Outcome::TimedOut;
    return res;
  }
  judge(status.get(), res);
  return res;
}

Runner RealRunner() { return [](const Command& c) { return Run(c); }; }

std::string FindOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace sorvo::proc
