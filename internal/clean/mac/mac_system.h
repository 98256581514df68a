#pragma once
// The System of macOS. It answers the engine's questions and carries out the
// few operations that need the operating system's help by running the
// system's command-line tools with fixed arguments and time limits, by reading
// property lists, and for the Trash by calling Foundation's file manager
// through the Objective-C runtime. Every tool runs through one injectable
// runner and never through a shell: paths and labels travel as arguments.
//
// Over a fake home folder (the -home option) the adapter simulates every
// operation that would change the system or read the real user's private
// data, while the read-only inventory (installed and running applications,
// damaged preference files, last use, icons) still reads the real machine.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/mac/mac_ops.h"
#include "internal/clean/system.h"
#include "internal/proc/proc.h"

namespace sorvo::clean {

// This process as the adapter sees it when it names the user's launchd
// domain and when it stops processes. Tests give their own, so that no real
// process is ever signalled by a test.
struct MacProcess {
  int64_t uid = 0;                                // real user id
  int64_t pid = 0;                                // this process
  std::function<void(int64_t pid, int signal)> signal;  // sends a signal; failures are ignored
};

// The real process: getuid, getpid and kill.
MacProcess currentProcess();

// The seed of a fake home's record of use: a JSON object from bundle paths
// relative to the home to their last use in seconds since 1970.
inline constexpr const char* kLastUsedSeed = "lastused.json";

// The last use of the bundle at path inside the fake home, from its seed;
// TimePoint{} when the seed does not name it or cannot be read.
TimePoint fakeLastUsed(const std::string& home, const std::string& path);

class macSystem final : public System, public MacOps {
 public:
  macSystem(clean::Env env, bool fake, proc::Runner runner = proc::RealRunner(),
            MacProcess self = currentProcess());

  SORVO_SYSTEM_OVERRIDES;
  SORVO_MAC_OPS_OVERRIDES;

 private:
  using Seconds = std::chrono::seconds;

  // Runs a tool under its time limit and returns everything about the run.
  proc::Output runTool(Seconds limit, const std::string& tool, std::vector<std::string> args,
                       bool withStderr = false) const;
  // What a tool wrote to standard output, whether or not it succeeded.
  std::string output(Seconds limit, const std::string& tool, std::vector<std::string> args) const;
  // The user's id in decimal, as launchctl domains and the background-item
  // dump name it.
  std::string uidText() const;
  // Where the simulated Trash moves things: .Trash in the fake home.
  std::string fakeTrash() const;
  // Runs every task at once, each on a thread of its own where one can be
  // had, and returns when all have ended. A task that throws contributes
  // what it gathered before.
  static void together(std::initializer_list<std::function<void()>> tasks);

  clean::Env env;  // only Home is used
  bool fake;
  proc::Runner runner;
  MacProcess self;

  std::mutex fakeMu;                   // guards fakeOff
  std::map<std::string, bool> fakeOff;  // "domain/label" -> disabled: the simulated launchd table
};

}  // namespace sorvo::clean
