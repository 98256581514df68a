// launchd: reading both domains, switching jobs on and off, and unloading
// them.

#include "internal/clean/guard.h"
#include "internal/clean/mac/mac_system.h"
#include "internal/clean/mac/mac_tool_output.h"
#include "internal/clean/mac/launch_files.h"
#include "internal/clean/mac/launch_parse.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using namespace std::chrono_literals;

constexpr const char* kLaunchctl = "/bin/launchctl";

}  // namespace

LaunchInfo macSystem::LaunchStatus() {
  LaunchInfo info;
  if (fake) {
    std::lock_guard lock(fakeMu);
    for (const auto& [key, off] : fakeOff) {
      const auto slash = key.find('/');
      const std::string domain = key.substr(0, slash);
      const std::string label = slash == std::string::npos ? std::string() : key.substr(slash + 1);
      (domain == "system" ? info.System : info.User)[label] = {.Disabled = off, .Enabled = !off};
    }
    return info;
  }
  std::string list, userOff, systemPrint, systemOff;
  together({
      [&] { list = output(10s, kLaunchctl, {"list"}); },
      [&] { userOff = output(10s, kLaunchctl, {"print-disabled", "gui/" + uidText()}); },
      [&] { systemPrint = output(10s, kLaunchctl, {"print", "system"}); },
      [&] { systemOff = output(10s, kLaunchctl, {"print-disabled", "system"}); },
  });
  parseLaunchList(list, info.User);
  parseDisabled(userOff, info.User);
  parseLaunchPrint(systemPrint, info.System);
  parseDisabled(systemOff, info.System);
  return info;
}

void macSystem::Bootout(const std::string& label) {
  if (fake || label.empty() || label.find_first_of("/ ") != std::string::npos) return;
  (void)runTool(10s, kLaunchctl, {"bootout", "gui/" + uidText() + "/" + label});
}

errors::Error macSystem::SetLaunch(const std::string& domain, const std::string& label, const std::string&,
                                   bool on) {
  if (fake) {
    std::lock_guard lock(fakeMu);
    fakeOff[domain + "/" + label] = !on;
    return {};
  }
  if (!launchLabelOK(label)) return errChanged;
  const std::string action = on ? "enable" : "disable";
  if (domain == "gui") {
    proc::Output out = runTool(600s, kLaunchctl, {action, "gui/" + uidText() + "/" + label}, true);
    return out.succeeded() ? errors::Error() : launchFailure(action, out);
  }
  if (domain == "system") {
    // The label, the action and the prompt travel as the script's arguments;
    // the shell sees the label only through "quoted form of".
    proc::Output out = runTool(
        600s, "/usr/bin/osascript",
        {"-e", "on run argv", "-e", "set lbl to item 1 of argv", "-e", "set act to item 2 of argv", "-e",
         "set msg to item 3 of argv", "-e",
         "do shell script \"/bin/launchctl \" & act & \" system/\" & quoted form of lbl with prompt msg with "
         "administrator privileges",
         "-e", "end run", label, action, i18n::T("Sorvo에서 시스템 서비스의 자동 실행 설정을 변경하려고 합니다.")},
        true);
    if (out.succeeded()) return {};
    if (out.out.find("-128") != std::string::npos) return errCancelled;
    return launchFailure(action, out);
  }
  return errChanged;
}

}  // namespace sorvo::clean
