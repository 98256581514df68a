#pragma once
// For the adapter's tests: a runner that answers from recorded tool output
// and remembers every command it was given, and a process identity whose
// signals are only written down.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "internal/clean/mac/mac_system.h"
#include "internal/clean/test_support.h"
#include "internal/proc/proc.h"

namespace sorvo::clean::testing {

// A run's record, as the runner hands it back.
inline proc::Output ran(proc::Outcome outcome, int status, std::string out = "", errors::Error err = {}) {
  proc::Output o;
  o.out = std::move(out);
  o.outcome = outcome;
  o.status = status;
  o.err = std::move(err);
  return o;
}

class FakeTools {
 public:
  struct Answer {
    std::string out;
    proc::Outcome outcome = proc::Outcome::Exited;
    int status = 0;
  };

  // Runs of tool whose arguments begin with `args` get the answer (the first
  // such entry); other runs fail to start, as a missing tool does.
  void answer(std::string tool, std::vector<std::string> args, Answer a) {
    std::lock_guard lock(mu);
    answers.push_back({std::move(tool), std::move(args), std::move(a)});
  }
  // Called on every run before it is answered (from the adapter's threads).
  std::function<void(const proc::Command&)> onRun;

  proc::Runner runner() {
    return [this](const proc::Command& cmd) {
      if (onRun) onRun(cmd);
      std::lock_guard lock(mu);
      calls.push_back(cmd);
      for (const Entry& e : answers)
        if (e.tool == cmd.tool && cmd.args.size() >= e.args.size() &&
            std::equal(e.args.begin(), e.args.end(), cmd.args.begin()))
          return ran(e.a.outcome, e.a.status, e.a.out);
      return ran(proc::Outcome::SpawnFailed, -1, "", errors::Sys(ENOENT, "start " + cmd.tool));
    };
  }

  // Every run so far as "tool arg … [limit in seconds]", with "+stderr" when
  // standard error was collected too.
  std::vector<std::string> runs() const {
    std::lock_guard lock(mu);
    std::vector<std::string> lines;
    for (const proc::Command& c : calls) lines.push_back(describe(c));
    return lines;
  }

  static std::string describe(const proc::Command& c) {
    std::string line = c.tool;
    for (const std::string& a : c.args) line += " " + a;
    line += " [" + std::to_string(c.limit.count() / 1000) + "s" + (c.withStderr ? "+stderr" : "") + "]";
    return line;
  }

 private:
  struct Entry {
    std::string tool;
    std::vector<std::string> args;
    Answer a;
  };
  mutable std::mutex mu;
  std::vector<Entry> answers;
  std::vector<proc::Command> calls;
};

// User 501, process 4242; signals are recorded, never sent.
struct Signals {
  std::mutex mu;
  std::vector<std::pair<int64_t, int>> sent;

  MacProcess process(int64_t uid = 501, int64_t pid = 4242) {
    return {.uid = uid, .pid = pid, .signal = [this](int64_t p, int s) {
              std::lock_guard lock(mu);
              sent.emplace_back(p, s);
            }};
  }
};

// User 501, process 4242, for operations that must not signal anything.
inline MacProcess user501() {
  return {.uid = 501, .pid = 4242, .signal = [](int64_t pid, int) { ADD_FAILURE() << "signalled " << pid; }};
}

// An environment over a home folder, as DefaultEnv makes it for -home.
inline Env macEnv(const std::string& home) { return Env{.OS = OS::Darwin, .Home = home, .Temp = home + "/tmp"}; }

// An XML Info.plist with the given string members.
inline std::string infoPlist(std::initializer_list<std::pair<const char*, const char*>> members) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, value] : members)
    xml += std::string("  <key>") + key + "</key>\n  <string>" + value + "</string>\n";
  return xml + "</dict>\n</plist>\n";
}

}  // namespace sorvo::clean::testing
