#include "internal/clean/mac/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "internal/clean/mac/scan_fixture.h"
#include "internal/clean/tools/startup.h"

namespace sorvo::clean {
namespace {

using testing::exists;

std::string plistXML(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

std::string program(const std::string& p) { return "<key>Program</key><string>" + p + "</string>"; }

plist::Dictionary dictOf(const std::string& body) {
  auto v = plist::Decode(plistXML(body));
  EXPECT_TRUE(v) << body;
  return *v->As<plist::Dictionary>();
}

TEST(WhenText, NamesEachWayAJobStarts) {
  i18n::Set("ko");
  struct Case {
    const char* body;
    const char* kind;
    const char* want;
  } cases[] = {
      {"<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict><key>RunAtLoad</key><true/>", "agent",
       "항상 실행"},
      {"<key>KeepAlive</key><false/>", "agent", "필요 시 실행"},
      {"<key>RunAtLoad</key><true/><key>StartInterval</key><integer>7200</integer>", "agent", "로그인 시, 2시간마다 실행"},
      {"<key>RunAtLoad</key><true/>", "daemon", "시작 시 실행"},
      {"<key>StartInterval</key><integer>90</integer>", "agent", "1분마다 실행"},
      {"<key>StartInterval</key><integer>3599</integer>", "agent", "59분마다 실행"},
      {"<key>StartInterval</key><real>30.9</real>", "agent", "30초마다 실행"},
      {"<key>StartInterval</key><integer>0</integer>", "agent", "필요 시 실행"},
      {"<key>StartInterval</key><real>1e300</real>", "agent", "필요 시 실행"},
      {"<key>StartCalendarInterval</key><dict><key>Hour</key><integer>3</integer></dict>", "agent", "예약 시간에 실행"},
      {"<key>RunAtLoad</key><false/><key>Label</key><string>x</string>", "agent", "필요 시 실행"},
  };
  for (const Case& c : cases) {
    const plist::Dictionary d = dictOf(c.body);
    EXPECT_EQ(whenText(&d, c.kind), c.want) << c.body;
  }
  EXPECT_EQ(whenText(nullptr, "agent"), "");
}

TEST(LaunchStatus, CombinesTheDomainTheDatabaseAndTheList) {
  i18n::Set("ko");
  struct Case {
    const char* name;
    const char* kind;
    LaunchState state;
    bool btmOff, plistOff;
    const char* status;
    const char* note;
  } cases[] = {
      {"unknown job", "agent", {}, false, false, "on", ""},
      {"running", "agent", {.PID = 42, .Loaded = true}, false, false, "running", ""},
      {"disabled daemon still running", "daemon", {.PID = 9, .Loaded = true, .Disabled = true}, false, false, "off",
       "실행 중입니다. Mac을 다시 시작하면 실행되지 않습니다."},
      {"disabled agent still running", "agent", {.PID = 9, .Loaded = true, .Disabled = true}, false, false, "off",
       "실행 중입니다. 다음 로그인부터 실행되지 않습니다."},
      {"background running forbidden", "agent", {}, true, false, "off",
       "시스템 설정의 로그인 항목에서 백그라운드 실행이 꺼져 있습니다."},
      {"disabled and forbidden", "agent", {.Disabled = true}, true, false, "off", ""},
      {"list says disabled, not loaded", "agent", {}, false, true, "off", ""},
      {"list says disabled, explicitly enabled", "agent", {.Enabled = true}, false, true, "on", ""},
      {"list says disabled, but loaded", "agent", {.Loaded = true}, false, true, "on", ""},
  };
  for (const Case& c : cases) {
    launchVerdict v = launchStatus(c.kind, c.state, c.btmOff, c.plistOff);
    EXPECT_EQ(v.status, c.status) << c.name;
    EXPECT_EQ(v.note, c.note) << c.name;
  }
}

TEST(AppNameOf, ReadsTheBundleOnceAndFallsBackToItsName) {
  testing::TempDir t;
  t.file("Named.app/Contents/Info.plist",
         plistXML("<key>CFBundleName</key><string>Short</string><key>CFBundleDisplayName</key><string>Shown "
                  "Name</string>"));
  t.file("Plain.app/Contents/MacOS/plain");
  EXPECT_EQ(appNameOf(t / "Named.app/Contents/MacOS/x"), "Shown Name");
  EXPECT_EQ(appNameOf(t / "Plain.app/Contents/MacOS/plain"), "Plain");
  EXPECT_EQ(appNameOf(t / "Gone.app/Contents/MacOS/gone"), "");
  EXPECT_EQ(appNameOf("/usr/bin/tool"), "");
  std::filesystem::remove_all(t / "Named.app");
  EXPECT_EQ(appNameOf(t / "Named.app/Contents/MacOS/x"), "Shown Name") << "names are kept for the process's life";
}

TEST(AppNameOf, ServesSeveralTasksAtOnce) {
  testing::TempDir t;
  for (int i = 0; i < 8; ++i) t.file("App" + std::to_string(i) + ".app/Contents/MacOS/app");
  std::vector<std::jthread> tasks;
  for (int n = 0; n < 4; ++n)
    tasks.emplace_back([&] {
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(appNameOf(t / ("App" + std::to_string(i) + ".app/Contents/MacOS/app")), "App" + std::to_string(i));
    });
}

// A fake Mac with launch jobs in the user's, all users' and the system's
// folders, and background items the database would report.
class MacStartup : public testing::FakeHome {
 protected:
  void SetUp() override {
    FakeHome::SetUp();
    env.SysRoot = home / "root";
    bin = home.file("bin/tool", "#!/bin/sh\n");
    app = home.file("Applications/Helper.app/Contents/MacOS/helper");
    home.file("Applications/Helper.app/Contents/Info.plist",
              plistXML("<key>CFBundleName</key><string>Helper App</string>"));
    agent("com.vendor.sync.plist", program(bin) + "<key>RunAtLoad</key><true/>");
    agent("com.vendor.gone.plist", program(home / "bin/missing"));
    agent("com.vendor.helper.plist", program(app));
    agent("com.vendor.off.plist", program(bin) + "<key>Disabled</key><true/>");
    agent("with space.plist", program(bin));
    agent("org.empty.plist", "");
    agent("com.apple.hidden.plist", program(home / "bin/missing"));
    std::filesystem::create_directory_symlink(home / "nowhere", home / "Library/LaunchAgents/com.dead.link.plist");
    std::filesystem::create_directories(home / "root/Library/LaunchAgents");
    home.file("root/Library/LaunchAgents/com.all.agent.plist", plistXML(program(bin)));
    home.file("root/Library/LaunchDaemons/com.vendor.daemon.plist", plistXML(program(bin)));
    home.file("root/Library/LaunchDaemons/com.vendor.olddaemon.plist", plistXML(program(home / "bin/nope")));
    home.file("root/Library/LaunchDaemons/com.vendor.brokendaemon.plist", plistXML(program(home / "bin/nope2")));
  }
  void agent(const std::string& name, const std::string& body) {
    home.file("Library/LaunchAgents/" + name, plistXML(body));
  }
  Engine& eng() {
    if (!eng_) eng_ = NewWith(sys, {}, env);
    return *eng_;
  }
  const StartupItem* byLabel(const StartupReport& r, const std::string& label) {
    for (const StartupItem& it : r.Items)
      if (it.Label == label) return &it;
    ADD_FAILURE() << "no item " << label;
    static const StartupItem none;
    return &none;
  }

  std::string bin, app;
  std::shared_ptr<Engine> eng_;
};

TEST_F(MacStartup, LaunchJobsWithTheirNamesStatesAndOrder) {
  sys->Launch.User["com.vendor.sync"] = {.PID = 77, .Loaded = true};
  sys->Launch.System["com.vendor.daemon"] = {.Disabled = true};
  StartupReport r = eng().ScanStartup(false);

  std::vector<std::string> order;
  for (const StartupItem& it : r.Items) order.push_back(it.Kind + ":" + it.Label);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "agent:com.vendor.gone", "agent:com.dead.link", "agent:org.empty",
                       "agent:com.vendor.helper", "agent:com.vendor.off", "agent:com.vendor.sync", "agent:with space",
                       "global:com.all.agent", "daemon:com.vendor.brokendaemon", "daemon:com.vendor.olddaemon",
                       "daemon:com.vendor.daemon"}));
  for (size_t i = 0; i < r.Items.size(); ++i) EXPECT_EQ(r.Items[i].ID, "startup/" + std::to_string(i));
  EXPECT_EQ(r.Broken, 4);
  EXPECT_FALSE(r.LoginRead);
  ASSERT_EQ(r.Groups.size(), 4u);
  EXPECT_EQ(r.Groups[1].Kind, "agent");
  EXPECT_FALSE(r.Groups[1].Hint.empty());

  const StartupItem* sync = byLabel(r, "com.vendor.sync");
  EXPECT_EQ(sync->Status, "running");
  EXPECT_EQ(sync->When, "로그인 시 실행");
  EXPECT_TRUE(sync->Toggle && sync->On && !sync->Selectable && !sync->Admin);
  EXPECT_EQ(byLabel(r, "com.vendor.helper")->Name, "Helper App");
  EXPECT_EQ(byLabel(r, "com.vendor.off")->Status, "off");
  EXPECT_FALSE(byLabel(r, "com.vendor.off")->On);
  EXPECT_EQ(byLabel(r, "com.vendor.daemon")->Status, "off");
  EXPECT_TRUE(byLabel(r, "com.vendor.daemon")->Admin);
  EXPECT_TRUE(byLabel(r, "com.all.agent")->Admin);

  const StartupItem* space = byLabel(r, "with space");
  EXPECT_EQ(space->Status, "on");
  EXPECT_FALSE(space->Toggle) << "a label launchctl cannot take as a name is not switched";

  const StartupItem* empty = byLabel(r, "org.empty");
  EXPECT_EQ(empty->Status, "empty");
  EXPECT_EQ(empty->When, "");
  EXPECT_FALSE(empty->Toggle);

  const StartupItem* gone = byLabel(r, "com.vendor.gone");
  EXPECT_EQ(gone->Status, "broken");
  EXPECT_TRUE(gone->Selectable && gone->Checked && !gone->Toggle);
  EXPECT_EQ(gone->Note, "실행할 파일이 없습니다. 삭제된 프로그램의 항목입니다.");
  EXPECT_EQ(byLabel(r, "com.dead.link")->Note, "설정 파일의 원본이 없습니다.");
  EXPECT_EQ(byLabel(r, "com.dead.link")->Program, home / "nowhere");
}

TEST_F(MacStartup, BackgroundItemsFollowTheDatabaseRules) {
  std::filesystem::create_directories(home / "Applications/Chat.app");
  auto item = [](BTMItem b) { return b; };
  sys->BTM = std::vector<BTMItem>{
      item({.Name = "Chat", .Type = "app", .Identifier = "2.com.chat", .Path = home / "Applications/Chat.app"}),
      item({.Name = "Chat", .Type = "login item", .Identifier = "com.chat.login", .Path = home / "Applications/Chat.app",
            .BundleID = "com.chat", .Enabled = true}),
      item({.Name = "zsh", .Type = "agent", .Identifier = "com.chat.agent", .Path = "Contents/Library/agent.plist",
            .Exec = "/bin/zsh", .Parent = "2.com.chat", .Allowed = false}),
      item({.Name = "Lost", .Type = "login item", .Identifier = "com.lost", .Path = home / "Applications/Lost.app",
            .BundleID = "com.lost", .Enabled = true}),
      item({.Name = "Orphan", .Type = "agent", .Identifier = "com.orphan", .Path = "relative.plist",
            .Parent = "nobody"}),
      item({.Name = "Apple", .Type = "login item", .Identifier = "com.apple.x", .Path = home / "Applications/Chat.app",
            .BundleID = "com.apple.Notes"}),
      item({.Name = "Chat again", .Type = "login item", .Identifier = "com.chat.login2",
            .Path = home / "Applications/Chat.app", .BundleID = "com.chat2"}),
      item({.Name = "Sync Pro", .Type = "legacy agent", .Identifier = "16.com.vendor.sync",
            .Path = home / "Library/LaunchAgents/com.vendor.sync.plist", .Allowed = false}),
      item({.Name = "bash", .Type = "legacy daemon", .Identifier = "com.vendor.daemon"}),
  };
  sys->RunIDs = {"com.chat"};
  StartupReport r = eng().ScanStartup(true);
  EXPECT_TRUE(r.LoginRead);

  std::vector<std::string> login;
  for (const StartupItem& it : r.Items)
    if (it.Kind == "login") login.push_back(it.Name + "=" + it.Status);
  EXPECT_EQ(login, (std::vector<std::string>{"Lost=broken", "Chat=running"}))
      << "broken first; the repeated path, the Apple item and the app record are not listed";

  const StartupItem* lost = byLabel(r, "com.lost");
  EXPECT_EQ(lost->Note, "앱이 없습니다. 시스템 설정의 로그인 항목에서 삭제하세요.");
  EXPECT_FALSE(lost->Selectable || lost->Toggle || lost->Checked);
  EXPECT_EQ(r.Broken, 4) << "a broken login item is not removable";
  EXPECT_EQ(byLabel(r, "com.chat")->When, "로그인 시 열기");

  const StartupItem* agent = byLabel(r, "com.chat.agent");
  EXPECT_EQ(agent->Kind, "agent");
  EXPECT_EQ(agent->Name, "Chat") << "a generic name gives way to the parent's";
  EXPECT_EQ(agent->Path, home / "Applications/Chat.app/Contents/Library/agent.plist");
  EXPECT_EQ(agent->Program, "/bin/zsh");
  EXPECT_EQ(agent->When, "앱이 관리");
  EXPECT_EQ(agent->Status, "broken") << "its file is not there";
  for (const StartupItem& it : r.Items) EXPECT_NE(it.Label, "com.orphan") << "a relative path without a parent";

  const StartupItem* sync = byLabel(r, "com.vendor.sync");
  EXPECT_EQ(sync->Kind, "agent") << "a legacy record only names and flags its launch job";
  EXPECT_EQ(sync->Name, "Sync Pro");
  EXPECT_EQ(sync->Status, "off");
  EXPECT_EQ(sync->Note, "시스템 설정의 로그인 항목에서 백그라운드 실행이 꺼져 있습니다.");
  EXPECT_NE(byLabel(r, "com.vendor.daemon")->Name, "bash");

  // A failed read keeps what the last good one found; a scan without login
  // never asks.
  sys->BTM.reset();
  const int calls = sys->BTMCalls;
  StartupReport again = eng().ScanStartup(true);
  EXPECT_TRUE(again.LoginRead);
  EXPECT_EQ(byLabel(again, "com.chat")->Status, "running");
  eng().ScanStartup(false);
  EXPECT_EQ(sys->BTMCalls, calls + 1);
}

TEST_F(MacStartup, SwitchRechecksThenChangesTheRightDomain) {
  StartupReport r = eng().ScanStartup(false);
  const std::string sync = byLabel(r, "com.vendor.sync")->ID;
  ToggleResult off = eng().SetStartup(r, sync, false);
  EXPECT_EQ(off.Reason, "");
  ASSERT_TRUE(off.Item);
  EXPECT_EQ(off.Item->Status, "off");
  EXPECT_FALSE(byLabel(r, "com.vendor.sync")->On) << "the stored report follows the switch";

  ToggleResult daemon = eng().SetStartup(r, byLabel(r, "com.vendor.daemon")->ID, false);
  EXPECT_EQ(daemon.Item->Status, "off");
  EXPECT_EQ(sys->Toggled, (std::vector<std::string>{"gui/com.vendor.sync=false", "system/com.vendor.daemon=false"}));

  EXPECT_EQ(eng().SetStartup(r, byLabel(r, "with space")->ID, false).Reason, "changed");
  EXPECT_EQ(eng().SetStartup(r, byLabel(r, "com.vendor.gone")->ID, true).Reason, "changed");
  EXPECT_EQ(eng().SetStartup(r, "startup/999", true).Reason, "changed");

  // The file was changed to another job after the scan.
  agent("com.vendor.sync.plist", "<key>Label</key><string>com.other</string>" + program(bin));
  EXPECT_EQ(eng().SetStartup(r, sync, true).Reason, "changed");
  agent("com.vendor.sync.plist", program(home / "bin/missing"));
  EXPECT_EQ(eng().SetStartup(r, sync, true).Reason, "changed");
  EXPECT_EQ(sys->Toggled.size(), 2u);

  for (auto [err, want] : {std::pair{errCancelled, "cancelled"}, std::pair{errTrash, "failed"}}) {
    sys->SetErr = errors::Wrap(err, "x");
    ToggleResult failed = eng().SetStartup(r, byLabel(r, "com.vendor.helper")->ID, false);
    EXPECT_EQ(failed.Reason, want);
    ASSERT_TRUE(failed.Item);
    EXPECT_TRUE(failed.Item->On) << "the item is answered unchanged";
  }
}

TEST_F(MacStartup, SwitchingOnAJobTheDatabaseForbidsPointsToSettings) {
  sys->BTM = std::vector<BTMItem>{{.Type = "legacy agent", .Identifier = "com.vendor.sync", .Allowed = false}};
  StartupReport r = eng().ScanStartup(true);
  ToggleResult on = eng().SetStartup(r, byLabel(r, "com.vendor.sync")->ID, true);
  EXPECT_EQ(on.Reason, "settings");
  EXPECT_EQ(on.Item->Status, "off");
}

TEST_F(MacStartup, RemovalTakesOnlyWhatIsStillBroken) {
  StartupReport r = eng().ScanStartup(false);
  const StartupItem gone = *byLabel(r, "com.vendor.gone");
  const StartupItem link = *byLabel(r, "com.dead.link");
  const StartupItem healthy = *byLabel(r, "com.vendor.sync");
  const StartupItem daemon = *byLabel(r, "com.vendor.olddaemon");
  const StartupItem daemon2 = *byLabel(r, "com.vendor.brokendaemon");
  // Repaired after the scan: the daemon's program came back.
  home.file("bin/nope2", "#!/bin/sh\n");

  StartupResult res = eng().RemoveStartup(r, {gone.ID, link.ID, healthy.ID, daemon.ID, daemon2.ID});
  EXPECT_EQ(res.Removed, (std::vector<std::string>{gone.Name, link.Name, daemon.Name}));
  ASSERT_EQ(res.Failed.size(), 1u);
  EXPECT_EQ(res.Failed[0].Path, daemon2.Path);
  EXPECT_EQ(res.Failed[0].Reason, "검사 후 변경됨");
  EXPECT_TRUE(exists(healthy.Path)) << "a healthy job is never touched";
  EXPECT_FALSE(exists(gone.Path));
  EXPECT_FALSE(exists(link.Path));
  EXPECT_TRUE(exists(home / ".Trash/com.vendor.gone.plist"));
  EXPECT_TRUE(exists(home / ".Trash/com.vendor.olddaemon.plist")) << "through the Finder";
  EXPECT_EQ(sys->Booted, (std::vector<std::string>{"com.vendor.gone", "com.dead.link"}))
      << "user jobs are unloaded, the Finder's are not";
}

TEST_F(MacStartup, ACancelledPasswordLeavesTheDaemonsFailed) {
  agent("com.x.gone.plist", program(home / "bin/missing"));
  StartupReport r = eng().ScanStartup(false);
  sys->RemoveErr = errCancelled;
  StartupResult res =
      eng().RemoveStartup(r, {byLabel(r, "com.vendor.olddaemon")->ID, byLabel(r, "com.vendor.brokendaemon")->ID});
  EXPECT_EQ(res.Reason, "cancelled");
  EXPECT_TRUE(res.Removed.empty());
  ASSERT_EQ(res.Failed.size(), 2u);
  EXPECT_EQ(res.Failed[0].Reason, "취소됨");
  EXPECT_EQ(res.Failed[1].Reason, "취소됨");
}

}  // namespace
}  // namespace sorvo::clean
