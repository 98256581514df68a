#include "internal/clean/mac/mac_system.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/read_file.h"
#include "internal/clean/mac/mac_tool_output.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/mac/btm_parse.h"
#include "internal/clean/mac/certs.h"

namespace sorvo::clean {

using namespace std::chrono_literals;

namespace {

// How long a simulated uninstaller runs over a fake home.
constexpr auto kFakeUninstall = 1s;

}  // namespace

TimePoint fakeLastUsed(const std::string& home, const std::string& path) {
  constexpr size_t kLargestSeed = 1 << 20;
  auto text = readSmallFile(joinPath({home, kLastUsedSeed}), kLargestSeed);
  if (!text || home.empty() || home.back() == '/' || !isInside(path, home)) return {};
  const auto seed = nlohmann::json::parse(*text, nullptr, false);
  const std::string rel = path.substr(home.size() + 1);
  if (!seed.is_object() || !seed.contains(rel) || !seed[rel].is_number_integer()) return {};
  const int64_t seconds = seed[rel].get<int64_t>();
  // A time before 1970 or after 2100 is no record of use, and the far ones
  // would overflow the clock.
  if (seconds <= 0 || seconds > 4'102'444'800) return {};
  return TimePoint(std::chrono::seconds(seconds));
}

MacProcess currentProcess() {
  return {.uid = static_cast<int64_t>(::getuid()),
          .pid = static_cast<int64_t>(::getpid()),
          .signal = [](int64_t pid, int signal) { ::kill(static_cast<pid_t>(pid), signal); }};
}

macSystem::macSystem(clean::Env env, bool fake, proc::Runner runner, MacProcess self)
    : env(std::move(env)), fake(fake), runner(std::move(runner)), self(std::move(self)) {}

proc::Output macSystem::runTool(Seconds limit, const std::string& tool, std::vector<std::string> args,
                                bool withStderr) const {
  return runner(proc::Command{.tool = tool, .args = std::move(args), .limit = limit, .withStderr = withStderr});
}

std::string macSystem::output(Seconds limit, const std::string& tool, std::vector<std::string> args) const {
  return runTool(limit, tool, std::move(args)).out;
}

std::string macSystem::uidText() const { return std::to_string(self.uid); }

std::string macSystem::fakeTrash() const { return joinPath({env.Home, ".Trash"}); }

void macSystem::together(std::initializer_list<std::function<void()>> tasks) {
  auto guarded = [](const std::function<void()>* task) {
    try {
      (*task)();
    } catch (...) {
      // An inventory question never fails: what the task gathered stands.
    }
  };
  std::vector<std::jthread> threads;
  try {
    threads.reserve(tasks.size());
  } catch (...) {
  }
  for (const std::function<void()>& task : tasks) {
    try {
      threads.emplace_back(guarded, &task);
    } catch (...) {
      guarded(&task);  // no thread to spare: the task runs here instead
    }
  }
}  // the threads join here

bool macSystem::FullDiskAccess() {
  if (fake) return true;
  // Places only a process with Full Disk Access may read. Opening one is not
  // enough where the system lets the open through and refuses the listing.
  for (std::string_view rel : {"Library/Application Support/com.apple.TCC/TCC.db", "Library/Safari", ".Trash"}) {
    const std::string path = joinPath({env.Home, rel});
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    auto listed = listNames(path);
    if (listed || !(errors::IsErrno(listed.error(), EACCES) || errors::IsErrno(listed.error(), EPERM))) return true;
  }
  return false;
}

std::map<std::string, std::string> macSystem::BadPlists(const std::vector<std::string>& paths) {
  constexpr std::size_t batchSize = 100;
  std::map<std::string, std::string> failures;
  for (std::size_t from = 0; from < paths.size(); from += batchSize) {
    const std::vector<std::string> batch(paths.begin() + static_cast<std::ptrdiff_t>(from),
                                         paths.begin() + static_cast<std::ptrdiff_t>(std::min(paths.size(), from + batchSize)));
    std::vector<std::string> args = {"-lint", "-s"};
    args.insert(args.end(), batch.begin(), batch.end());
    parseLintFailures(runTool(20s, "/usr/bin/plutil", std::move(args), true).out, batch, failures);
  }
  return failures;
}

TimePoint macSystem::LastUsed(const std::string& path) {
  // A fake home has no Spotlight of its own: its record of use is the
  // seed file, and a bundle it does not name was never used.
  if (fake) return fakeLastUsed(env.Home, path);
  return parseLastUsed(
      output(5s, "/usr/bin/mdls", {"-name", "kMDItemUseCount", "-name", "kMDItemLastUsedDate", path}));
}

std::optional<std::vector<BTMItem>> macSystem::BackgroundItems() {
  if (fake) return std::nullopt;
  const std::string dump = output(180s, "/usr/bin/sfltool", {"dumpbtm"});
  if (dump.find("Records for UID") == std::string::npos) return std::nullopt;
  // -2 is the nobody user and 0 the system; other users' records are theirs.
  return parseBTM(dump, {"-2", "0", uidText()});
}

std::vector<Cert> macSystem::Certs() {
  if (fake) return {};
  std::vector<Cert> all;
  const std::pair<std::string, const char*> keychains[] = {
      {"/Library/Keychains/System.keychain", "system"},
      {joinPath({env.Home, "Library/Keychains/login.keychain-db"}), "login"}};
  for (const auto& [keychain, label] : keychains) {
    std::vector<Cert> found =
        parseCerts(output(15s, "/usr/bin/security", {"find-certificate", "-a", "-Z", "-p", keychain}), label);
    all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return all;
}

errors::Error macSystem::OpenWait(const std::string& path) {
  if (fake) {
    // A simulated uninstaller: nothing runs, but it takes a moment, as a
    // real one does, so that the page has a removal to follow.
    std::this_thread::sleep_for(kFakeUninstall);
    return {};
  }
  std::vector<std::string> args = {"-W"};
  // A new instance, so that waiting works even when the application runs already.
  if (path.ends_with(".app")) args.push_back("-n");
  args.push_back(path);
  return runError(runTool(1800s, "/usr/bin/open", std::move(args)));
}

void macSystem::KillUnder(const std::vector<std::string>& paths) {
  if (fake || paths.empty()) return;
  const std::string ps = output(5s, "/bin/ps", {"-axo", "pid=,uid=,comm="});
  for (int64_t pid : processesUnder(ps, paths, self.uid, self.pid)) self.signal(pid, SIGTERM);
}

}  // namespace sorvo::clean
