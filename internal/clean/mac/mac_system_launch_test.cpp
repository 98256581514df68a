// launchd through the adapter: the four concurrent readings, switching jobs
// in both domains and unloading them, with recorded launchctl output.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>

#include "internal/clean/guard.h"
#include "internal/clean/mac/mac_system.h"
#include "internal/clean/mac/mac_system_fake_tools.h"
#include "internal/clean/mac/mac_test_print.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::FakeTools;
using testing::TempDir;
using States = std::map<std::string, LaunchState>;

constexpr const char* kList =
    "PID\tStatus\tLabel\n"
    "-\t0\tcom.example.agent\n"
    "523\t0\tcom.example.worker\n";
constexpr const char* kUserDisabled =
    "disabled services = {\n"
    "\t\"com.example.agent\" => disabled\n"
    "\t\"com.example.quiet\" => enabled\n"
    "}\n";
constexpr const char* kSystemPrint =
    "system = {\n"
    "\ttype = system\n"
    "\tservices = {\n"
    "\t\t     330      - \tcom.example.daemon\n"
    "\t\t       0      - \tcom.example.idle\n"
    "\t}\n"
    "}\n";
constexpr const char* kSystemDisabled =
    "disabled services = {\n"
    "\t\"com.example.idle\" => true\n"
    "\t\"com.example.on\" => false\n"
    "\tcom.example.unquoted => disabled\n"
    "}\n";

TEST(MacLaunchStatus, FourReadingsAtOnceCombinedPerDomain) {
  FakeTools tools;
  tools.answer("/bin/launchctl", {"list"}, {kList});
  tools.answer("/bin/launchctl", {"print-disabled", "gui/501"}, {kUserDisabled});
  tools.answer("/bin/launchctl", {"print", "system"}, {kSystemPrint});
  tools.answer("/bin/launchctl", {"print-disabled", "system"}, {kSystemDisabled});
  // Every run waits until all four have started: run one after another,
  // the first would wait out its five seconds alone.
  std::mutex mu;
  std::condition_variable cv;
  int started = 0, sawAllAtOnce = 0;
  tools.onRun = [&](const proc::Command&) {
    std::unique_lock lock(mu);
    ++started;
    cv.notify_all();
    if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return started == 4; })) ++sawAllAtOnce;
  };
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());

  const LaunchInfo info = sys.LaunchStatus();
  EXPECT_EQ(sawAllAtOnce, 4);
  EXPECT_THAT(tools.runs(), UnorderedElementsAre("/bin/launchctl list [10s]", "/bin/launchctl print-disabled gui/501 [10s]",
                                                 "/bin/launchctl print system [10s]",
                                                 "/bin/launchctl print-disabled system [10s]"));
  EXPECT_EQ(info.User, (States{{"com.example.agent", {.Loaded = true, .Disabled = true}},
                               {"com.example.worker", {.PID = 523, .Loaded = true}},
                               {"com.example.quiet", {.Enabled = true}}}));
  EXPECT_EQ(info.System, (States{{"com.example.daemon", {.PID = 330, .Loaded = true}},
                                 {"com.example.idle", {.PID = 0, .Loaded = true, .Disabled = true}},
                                 {"com.example.on", {.Enabled = true}}}));
}

TEST(MacLaunchStatus, TruncatedAndMissingOutputGiveWhatWasRead) {
  FakeTools tools;
  tools.answer("/bin/launchctl", {"list"}, {"PID\tStatus\tLabel\n-\t0\tcom.example.agent\n52"});
  tools.answer("/bin/launchctl", {"print", "system"}, {"system = {\n\tservices = {\n\t\t 12 - com.example.half\n\t\t 13"});
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner());
  const LaunchInfo info = sys.LaunchStatus();
  EXPECT_EQ(info.User, (States{{"com.example.agent", {.Loaded = true}}}));
  EXPECT_EQ(info.System, (States{{"com.example.half", {.PID = 12, .Loaded = true}}}));
}

TEST(MacSetLaunch, LabelsThatAreNotPlainNamesRunNothing) {
  const std::string longest = "a" + std::string(200, 'b');
  struct Case {
    std::string domain, label;
    bool accepted;
  } cases[] = {
      {"gui", ".hidden", false},
      {"gui", "-flag", false},
      {"gui", "", false},
      {"gui", "com.x/../y", false},
      {"gui", "com.x y", false},
      {"gui", "com.x'; rm -rf ~; '", false},
      {"system", "com.x\"&(do shell script \"id\")&\"", false},
      {"gui", "com.x\n", false},
      {"gui", "한글.agent", false},
      {"gui", longest + "c", false},
      {"gui", longest, true},
      {"gui", "0com.Example_agent-2", true},
      {"launchd", "com.example.agent", false},  // an unknown domain
  };
  for (const Case& c : cases) {
    FakeTools tools;
    tools.answer("/bin/launchctl", {}, {""});
    macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());
    errors::Error err = sys.SetLaunch(c.domain, c.label, "/Library/LaunchAgents/x.plist", false);
    if (c.accepted) {
      EXPECT_FALSE(err) << c.label << ": " << err.message();
      EXPECT_EQ(tools.runs().size(), 1u) << c.label;
    } else {
      EXPECT_EQ(err, errChanged) << c.domain << " " << c.label;
      EXPECT_THAT(tools.runs(), IsEmpty()) << c.label;
    }
  }
}

TEST(MacSetLaunch, UserDomainRunsLaunchctlAndReportsItsFailure) {
  FakeTools tools;
  tools.answer("/bin/launchctl", {"enable"}, {""});
  tools.answer("/bin/launchctl", {"disable"}, {"  Could not disable service: 1: Operation not permitted\n", proc::Outcome::Exited, 1});
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());

  EXPECT_FALSE(sys.SetLaunch("gui", "com.example.agent", "", true));
  errors::Error err = sys.SetLaunch("gui", "com.example.agent", "", false);
  EXPECT_EQ(err.message(), "launchctl disable: exit status 1 Could not disable service: 1: Operation not permitted");
  EXPECT_FALSE(errors::Is(err, errCancelled));
  EXPECT_THAT(tools.runs(), ElementsAre("/bin/launchctl enable gui/501/com.example.agent [600s+stderr]",
                                        "/bin/launchctl disable gui/501/com.example.agent [600s+stderr]"));
}

TEST(MacSetLaunch, SystemDomainAsksForAnAdministratorThroughAScript) {
  i18n::Set("ko");
  FakeTools tools;
  std::vector<proc::Command> seen;
  tools.onRun = [&](const proc::Command& c) { seen.push_back(c); };
  tools.answer("/usr/bin/osascript", {}, {"0:214: execution error: User canceled. (-128)\n", proc::Outcome::Exited, 1});
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());

  EXPECT_EQ(sys.SetLaunch("system", "com.example.daemon", "/Library/LaunchDaemons/x.plist", false), errCancelled);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].tool, "/usr/bin/osascript");
  EXPECT_EQ(seen[0].limit, std::chrono::seconds(600));
  EXPECT_TRUE(seen[0].withStderr);
  EXPECT_EQ(seen[0].args,
            (std::vector<std::string>{
                "-e", "on run argv", "-e", "set lbl to item 1 of argv", "-e", "set act to item 2 of argv", "-e",
                "set msg to item 3 of argv", "-e",
                "do shell script \"/bin/launchctl \" & act & \" system/\" & quoted form of lbl with prompt msg with "
                "administrator privileges",
                "-e", "end run", "com.example.daemon", "disable",
                "Sorvo에서 시스템 서비스의 자동 실행 설정을 변경하려고 합니다."}));

  i18n::Set("en");
  FakeTools failing;
  failing.answer("/usr/bin/osascript", {}, {"execution error: launchctl: no such service (1)\n", proc::Outcome::Exited, 1});
  macSystem other(testing::macEnv("/Users/kim"), false, failing.runner(), testing::user501());
  errors::Error err = other.SetLaunch("system", "com.example.daemon", "", true);
  EXPECT_EQ(err.message(), "launchctl enable: exit status 1 execution error: launchctl: no such service (1)");
  EXPECT_THAT(failing.runs().front(), ::testing::HasSubstr(" com.example.daemon enable Sorvo wants to change"));
  i18n::Set("ko");
}

TEST(MacBootout, OnlyPlainLabelsReachLaunchctl) {
  FakeTools tools;
  macSystem sys(testing::macEnv("/Users/kim"), false, tools.runner(), testing::user501());
  for (const char* label : {"", "com.x/y", "com.x y", "../x", "system/com.x"}) sys.Bootout(label);
  EXPECT_THAT(tools.runs(), IsEmpty());
  sys.Bootout("com.example.agent");
  EXPECT_THAT(tools.runs(), ElementsAre("/bin/launchctl bootout gui/501/com.example.agent [10s]"));
}

TEST(MacFakeLaunch, EverySwitchIsReadBackAndNothingRuns) {
  FakeTools tools;
  macSystem sys(testing::macEnv("/Users/kim"), true, tools.runner());
  EXPECT_FALSE(sys.SetLaunch("gui", "com.example.agent", "", false));
  EXPECT_FALSE(sys.SetLaunch("system", "com.example.daemon", "", false));
  EXPECT_FALSE(sys.SetLaunch("system", "com.example.daemon", "", true));
  EXPECT_FALSE(sys.SetLaunch("gui", "com.example.other", "", true));
  sys.Bootout("com.example.agent");
  const LaunchInfo info = sys.LaunchStatus();
  EXPECT_EQ(info.User, (States{{"com.example.agent", {.Disabled = true}}, {"com.example.other", {.Enabled = true}}}));
  EXPECT_EQ(info.System, (States{{"com.example.daemon", {.Enabled = true}}}));
  EXPECT_THAT(tools.runs(), IsEmpty());
}

}  // namespace
}  // namespace sorvo::clean
