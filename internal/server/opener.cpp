#include "internal/server/opener.h"

#include <filesystem>

namespace sorvo::server {

namespace {

using namespace std::chrono_literals;

// The opener tool and the arguments it needs for a request, or an error.
errors::ErrorOr<proc::Command> openerCommand(const OpenArgs& args) {
#if defined(__APPLE__)
  return proc::Command{"/usr/bin/open", args, 30s};
#else
  std::string tool = proc::FindOnPath("xdg-open");
  if (tool.empty()) return errors::Fail(errors::New("xdg-open not found"));
  if (args.size() == 2 && args[0] == "-R")
    return proc::Command{tool, {std::filesystem::path(args[1]).parent_path().string()}, 30s};
  if (args.size() != 1) return errors::Fail(errors::New("cannot open this on this system"));
  return proc::Command{tool, args, 30s};
#endif
}

}  // namespace

errors::Error openWith(const proc::Runner& run, const OpenArgs& args) {
  SORVO_TRY_ASSIGN(const proc::Command cmd, openerCommand(args));
  proc::Output out = run(cmd);
  if (out.outcome == proc::Outcome::SpawnFailed) return out.err;
  if (!out.succeeded()) return errors::New(cmd.tool + " failed");
  return {};
}

std::function<errors::Error(const OpenArgs&)> systemOpener() {
  // Launched, not run: what the opener starts (a browser, a file manager)
  // keeps running after it and must neither hold the answer back nor be
  // ended with it.
  return [](const OpenArgs& args) { return openWith(proc::Launch, args); };
}

}  // namespace sorvo::server
