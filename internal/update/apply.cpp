// Replacing the running application bundle on macOS: the plan, the mounted
// image, the staged copy and its verification, and the swap script.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include "internal/update/bundle.h"
#include "internal/update/owned.h"
#include "internal/update/updater.h"
#include "internal/update/version.h"

namespace sorvo::update {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string trimSpace(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A text in single quotes for sh, each single quote inside written as '\''.
std::string shellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The application inside the mounted image: the one named like the running
// bundle, else the first "*.app" by name.
std::string findNewApp(const std::string& mount, const std::string& bundleName) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(mount + "/" + bundleName, ec))) return mount + "/" + bundleName;
  std::vector<std::string> apps;
  for (fs::directory_iterator it(mount, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.ends_with(".app")) apps.push_back(name);
  }
  if (apps.empty()) return {};
  return mount + "/" + *std::min_element(apps.begin(), apps.end());
}

// The staged copy next to the running bundle.
std::string stagedPath(const std::string& bundle) {
  return (fs::path(bundle).parent_path() / (".Sorvo-update-" + std::to_string(::getpid()) + ".app")).string();
}

}  // namespace

proc::Output Updater::tool(const std::string& name, std::vector<std::string> args, std::chrono::milliseconds limit,
                           bool withStderr) const {
  std::string path = name.starts_with("/") ? name : proc::FindOnPath(name);
  return host.run(proc::Command{.tool = path.empty() ? name : path,
                                .args = std::move(args),
                                .limit = limit,
                                .withStderr = withStderr});
}

std::string Updater::appBundlePath() const {
  std::string exe = host.executable;
  if (exe.empty()) return {};
  if (!exe.starts_with("/")) {
    if (exe.starts_with("./")) exe = exe.substr(2);
    exe = (fs::path(host.startDir) / exe).string();
  }
  std::error_code ec;
  fs::path path = fs::canonical(exe, ec);
  if (ec) path = fs::path(exe).lexically_normal();
  fs::path bundle = path.parent_path().parent_path().parent_path();
  if (bundle.string().ends_with(".app")) return bundle.string();
  return {};
}

std::string Updater::teamID(const std::string& bundle) const {
  proc::Output out = tool("codesign", {"-dv", "--verbose=2", bundle}, 30s, true);
  std::istringstream lines(out.out);
  for (std::string line; std::getline(lines, line);) {
    line = trimSpace(line);
    if (!line.starts_with("TeamIdentifier=")) continue;
    std::string team = line.substr(15);
    return team == "not set" ? std::string() : team;
  }
  return {};
}

bool dirWritable(const std::string& folder) {
  std::string probe = folder + "/.sorvo-write-test-XXXXXX";
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  return removeOwned(probe).ok();
}

std::optional<File> pickFile(const std::vector<File>& downloads, std::string_view os,
                             const std::function<bool(std::string_view name)>& nameTest) {
  for (const File& f : downloads)
    if (lower(f.OS) == lower(os) && nameTest(f.Name)) return f;
  return std::nullopt;
}

std::optional<Plan> makePlan(const Updater& u, const std::vector<File>& downloads, const std::string& version) {
  if (!u.host.selfReplace) return std::nullopt;
  const std::string bundle = u.appBundlePath();
  if (bundle.empty() || u.teamID(bundle).empty() || !dirWritable(fs::path(bundle).parent_path().string()))
    return std::nullopt;
  auto file = pickFile(downloads, "macos", [](std::string_view name) { return lower(name).ends_with(".dmg"); });
  if (!file) return std::nullopt;
  return Plan{.File = *file, .Kind = "macos-dmg", .Version = version};
}

std::string swapScript(long pid, const std::string& app, const std::string& staged, const std::string& work) {
  const std::string old = app + ".old-" + std::to_string(pid);
  return "pid=" + std::to_string(pid) +
         "\n"
         "i=0\n"
         "while kill -0 \"$pid\" 2>/dev/null && [ \"$i\" -lt 300 ]; do sleep 0.2; i=$((i+1)); done\n"
         "app=" + shellQuote(app) + "\nnew=" + shellQuote(staged) + "\nold=" + shellQuote(old) +
         "\n"
         "if mv \"$app\" \"$old\"; then\n"
         "  if mv \"$new\" \"$app\"; then rm -rf \"$old\"; else mv \"$old\" \"$app\"; rm -rf \"$new\"; fi\n"
         "else\n"
         "  rm -rf \"$new\"\n"  // never to be moved in, and hidden beside the bundle
         "fi\n"
         "rm -rf " + shellQuote(work) + "\nopen \"$app\"\n";
}

errors::Error Updater::apply(const Plan& plan, const std::string& image, const std::string& work) {
  const std::string bundle = host.selfReplace ? appBundlePath() : std::string();
  const std::string team = bundle.empty() ? std::string() : teamID(bundle);
  if (team.empty()) return errCannotSelfUpdate;

  const std::string mount = work + "/mnt";
  if (::mkdir(mount.c_str(), 0755) != 0 && errno != EEXIST) return errors::FromErrno(mount);
  proc::Output attached =
      tool("hdiutil", {"attach", "-nobrowse", "-readonly", "-noautoopen", "-mountpoint", mount, image}, 5min, true);
  if (!attached.succeeded()) return errors::New(i18n::T("내려받은 파일을 열 수 없습니다: {0}", trimSpace(attached.out)));
  struct Detach {
    const Updater& u;
    const std::string& mount;
    ~Detach() { (void)u.tool("hdiutil", {"detach", "-force", mount}, 1min, true); }
  } detach{*this, mount};

  const std::string newApp = findNewApp(mount, fs::path(bundle).filename().string());
  if (newApp.empty()) return errNoProgram;
  // What is verified must be what is moved in, and it must be the version the
  // check announced: a signed older release is still ours, and would
  // otherwise pass as a downgrade.
  if (!selfContained(newApp)) return errDamaged;
  const std::string version = bundleVersion(newApp);
  if (!validVersion(version) || Newer(version, plan.Version) || Newer(plan.Version, version) ||
      !Newer(version, Version))
    return errDamaged;

  const std::string staged = stagedPath(bundle);
  SORVO_TRY(removeOwned(staged));
  if (proc::Output copied = tool("ditto", {newApp, staged}, 5min, true); !copied.succeeded()) {
    (void)removeOwned(staged);
    return errors::New(i18n::T("새 버전을 준비할 수 없습니다: {0}", trimSpace(copied.out)));
  }
  const bool verified = tool("codesign", {"--verify", "--deep", "--strict", staged}, 2min, true).succeeded() &&
                        teamID(staged) == team &&
                        tool("spctl", {"--assess", "--type", "execute", staged}, 1min, true).succeeded();
  if (!verified) {
    (void)removeOwned(staged);
    return errSignature;
  }
  if (errors::Error err = host.startDetached("/bin/sh", {"-c", swapScript(::getpid(), bundle, staged, work)})) {
    (void)removeOwned(staged);
    return err;
  }
  std::this_thread::sleep_for(200ms);
  return {};
}

}  // namespace sorvo::update
