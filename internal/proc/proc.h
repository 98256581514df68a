#pragma once
// Running operating-system tools: no shell, a fixed time limit, the whole
// process group killed when the limit passes. Spawn failure, time-out and exit
// status are told apart even where a caller only wants the output.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::proc {

struct Command {
  std::string tool;               // absolute path of the program; never looked up on PATH
  std::vector<std::string> args;  // arguments after the program name
  std::chrono::milliseconds limit{10'000};
  bool withStderr = false;        // also collect standard error into the output
  std::size_t maxOutput = 64u << 20;  // output beyond this ends the run like a time-out
};

enum class Outcome { Exited, Signaled, TimedOut, SpawnFailed };

struct Output {
  std::string out;   // what the program wrote (standard output, and error when asked)
  Outcome outcome = Outcome::SpawnFailed;
  int status = -1;   // exit code for Exited, signal number for Signaled
  errors::Error err; // why the spawn failed

  bool succeeded() const { return outcome == Outcome::Exited && status == 0; }
};

// Runs the command and waits for it, never longer than its limit.
Output Run(const Command& cmd);

// The shape through which code that runs tools receives them, so tests can
// feed recorded output instead of real programs.
using Runner = std::function<Output(const Command&)>;

// Starts the program in a session of its own (no terminal, its own process
// group), with standard input and output on /dev/null, and does not wait for
// it; it is reaped in the background when it ends.
errors::Error Start(const std::string& tool, const std::vector<std::string>& args);

// Starts the program as Start does and waits up to cmd.limit for it to exit.
// Nothing is ever killed: an opener hands its work to programs that must
// outlive it, and one that outlives the limit is reported TimedOut and reaped
// in the background. Its output is discarded (withStderr and maxOutput do not
// apply).
Output Launch(const Command& cmd);

// A pipe whose ends spawned programs do not inherit; -1 with errno on failure.
int CloseOnExecPipe(int fds[2]);

// A Runner that runs real programs.
Runner RealRunner();

// The first executable file called name in the folders of PATH, or "".
std::string FindOnPath(const std::string& name);

}  // namespace sorvo::proc
