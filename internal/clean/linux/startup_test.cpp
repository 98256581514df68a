#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/clean/fs/list_dir.h"
#include "internal/clean/linux/desktop.h"
#include "internal/clean/linux/startup.h"
#include "internal/clean/platform.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using testing::exists;
using testing::slurp;
using testing::TempDir;

const StartupItem* byLabel(const StartupReport& r, const std::string& label) {
  for (const StartupItem& it : r.Items)
    if (it.Label == label) return &it;
  return nullptr;
}

// A fake root with two program folders, a running "syncd", user and
// system autostart entries, healthy and broken.
class LinuxStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    t.file("usr/bin/syncd");
    t.file("usr/bin/tray");
    t.file("usr/bin/chat");
    t.dir("bin");
    t.file("proc/7/comm", "syncd\n");
    user("chat.desktop", "Name=Chat\nName[ko]=채팅\nExec=chat --hidden\n");
    user("gone.desktop", "Name=Gone App\nExec=/opt/gone/bin/gone\n");
    user("off.desktop", "Name=Off\nExec=tray\nHidden=true\n");
    t.file(".config/autostart/link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com\n");
    t.file(".config/autostart/loose.desktop", "Name=No section\nExec=/opt/none\n");
    system("sync.desktop", "Name=Sync\nExec=/usr/bin/syncd\nX-GNOME-Autostart-enabled=true\n");
    system("tray.desktop", "Name=Tray\nExec=tray\n");
    system("oldagent.desktop", "Name=Old Agent\nExec=oldagent\n");
    auto eng = NewFor(t.path(), OS::Linux);
    ASSERT_TRUE(eng) << eng.error().message();
    e = *eng;
  }
  void user(const std::string& name, const std::string& keys) {
    t.file(".config/autostart/" + name, "[Desktop Entry]\nType=Application\n" + keys);
  }
  void system(const std::string& name, const std::string& keys) {
    t.file("etc/xdg/autostart/" + name, "[Desktop Entry]\nType=Application\n" + keys);
  }

  TempDir t;
  std::shared_ptr<Engine> e;
};

TEST_F(LinuxStartup, ListsUserThenSystemEntriesBrokenFirst) {
  StartupReport r = e->ScanStartup(false);
  std::vector<std::string> order;
  for (const StartupItem& it : r.Items) order.push_back(it.ID + " " + it.Label + " " + it.Status);
  EXPECT_EQ(order, (std::vector<std::string>{"startup/0 gone broken", "startup/1 off off", "startup/2 chat on",
                                             "startup/3 oldagent broken", "startup/4 sync running",
                                             "startup/5 tray on"}));
  EXPECT_EQ(r.Broken, 1);
  EXPECT_TRUE(r.LoginRead);
  ASSERT_EQ(r.Groups.size(), 2u);
  EXPECT_EQ(r.Groups[0].Kind, "autostart-user");
  EXPECT_FALSE(r.Groups[0].Hint.empty());
  EXPECT_EQ(r.Groups[1].Kind, "autostart-all");

  const StartupItem* gone = byLabel(r, "gone");
  EXPECT_TRUE(gone->Selectable && gone->Checked && !gone->Toggle);
  EXPECT_EQ(gone->Program, "/opt/gone/bin/gone");
  EXPECT_EQ(gone->Reveal, t / ".config/autostart/gone.desktop");
  EXPECT_EQ(gone->Note, "실행할 파일이 없습니다. 삭제된 프로그램의 항목입니다.");
  const StartupItem* old = byLabel(r, "oldagent");
  EXPECT_FALSE(old->Selectable || old->Checked || old->Toggle);
  EXPECT_EQ(old->Note,
            "실행할 파일이 없습니다. 삭제된 프로그램의 항목입니다. 모든 사용자 항목은 관리자 권한이 필요하여 삭제하지 "
            "않습니다.");
  const StartupItem* chat = byLabel(r, "chat");
  EXPECT_EQ(chat->Name, "채팅");
  EXPECT_EQ(chat->When, "로그인 시 실행");
  EXPECT_TRUE(chat->Toggle && chat->On && chat->Exists);
  EXPECT_FALSE(byLabel(r, "off")->On);

  const int64_t next = e->ScanStartup(false).ID;
  EXPECT_EQ(next, r.ID + 1);
}

TEST_F(LinuxStartup, TurningASystemEntryOffWritesTheUsersOverride) {
  const std::string sysFile = t / "etc/xdg/autostart/sync.desktop";
  const std::string before = slurp(sysFile);
  StartupReport r = e->ScanStartup(false);
  std::string id = byLabel(r, "sync")->ID;

  ToggleResult off = e->SetStartup(r, id, false);
  ASSERT_TRUE(off.Item) << off.Reason;
  EXPECT_EQ(off.Reason, "");
  EXPECT_FALSE(off.Item->On);
  EXPECT_EQ(off.Item->Status, "off");
  EXPECT_EQ(off.Item->ID, id);
  EXPECT_EQ(off.Item->Note, "다음 로그인부터 실행되지 않습니다. 실행 중인 프로그램은 종료되지 않습니다.");
  EXPECT_EQ(byLabel(r, "sync")->Status, "off") << "the stored report changed too";
  const std::string over = t / ".config/autostart/sync.desktop";
  EXPECT_EQ(slurp(over),
            "[Desktop Entry]\nType=Application\nName=Sync\nExec=/usr/bin/syncd\nX-GNOME-Autostart-enabled=false\n"
            "Hidden=true\n");
  EXPECT_EQ(slurp(sysFile), before);

  StartupReport again = e->ScanStartup(false);
  const StartupItem* sync = byLabel(again, "sync");
  EXPECT_EQ(sync->Kind, "autostart-all");
  EXPECT_EQ(sync->Status, "off");
  EXPECT_EQ(again.Items.size(), r.Items.size()) << "the override is not listed as an entry of its own";

  ToggleResult on = e->SetStartup(again, sync->ID, true);
  ASSERT_TRUE(on.Item);
  EXPECT_EQ(on.Item->Status, "running");
  EXPECT_NE(slurp(over).find("Hidden=false\n"), std::string::npos);
  EXPECT_NE(slurp(over).find("X-GNOME-Autostart-enabled=true\n"), std::string::npos);
}

TEST_F(LinuxStartup, SwitchingOnAFreshAccountCreatesTheAutostartFolder) {
  std::filesystem::remove_all(t / ".config");
  StartupReport r = e->ScanStartup(false);
  ToggleResult off = e->SetStartup(r, byLabel(r, "tray")->ID, false);
  ASSERT_TRUE(off.Item) << off.Reason;
  EXPECT_EQ(slurp(t / ".config/autostart/tray.desktop"),
            "[Desktop Entry]\nType=Application\nName=Tray\nExec=tray\nHidden=true\n");
}

TEST_F(LinuxStartup, NoAutostartFolderIsMadeThroughALinkOutOfTheHome) {
  TempDir outside;
  std::filesystem::remove_all(t / ".config");
  ASSERT_EQ(::symlink(outside.path().c_str(), (t / ".config").c_str()), 0);
  StartupReport r = e->ScanStartup(false);
  EXPECT_EQ(e->SetStartup(r, byLabel(r, "tray")->ID, false).Reason, "failed");
  EXPECT_FALSE(exists(outside / "autostart"));
}

TEST_F(LinuxStartup, AnEmptyOverrideOfASystemEntryStillSwitches) {
  t.file(".config/autostart/tray.desktop", "");
  StartupReport r = e->ScanStartup(false);
  const StartupItem* tray = byLabel(r, "tray");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->Kind, "autostart-all");
  EXPECT_EQ(tray->Status, "on");
  ToggleResult off = e->SetStartup(r, tray->ID, false);
  ASSERT_TRUE(off.Item) << off.Reason;
  EXPECT_EQ(off.Reason, "");
  EXPECT_EQ(off.Item->Status, "off");
  EXPECT_EQ(slurp(t / ".config/autostart/tray.desktop"),
            "[Desktop Entry]\nType=Application\nName=Tray\nExec=tray\nHidden=true\n");
  EXPECT_EQ(byLabel(e->ScanStartup(false), "tray")->Status, "off");
}

// Under freedesktop autostart a user's file of the same name replaces the
// system entry wholly, so after switching on the override alone must be an
// entry that starts the program.
TEST_F(LinuxStartup, SwitchingOnThroughAnIncompleteOverrideWritesACompleteOne) {
  const std::string sysFile = t / "etc/xdg/autostart/sync.desktop", over = t / ".config/autostart/sync.desktop";
  const std::string system = slurp(sysFile);
  const std::string complete =
      "[Desktop Entry]\nType=Application\nName=Sync\nExec=/usr/bin/syncd\nX-GNOME-Autostart-enabled=true\n"
      "Hidden=false\n";
  struct Case {
    std::string name, override, want;
  } cases[] = {
      {"only hidden", "[Desktop Entry]\nHidden=true\n", complete},
      {"keys without a section", "Hidden=true\n", complete},
      {"no program", "[Desktop Entry]\nType=Application\nName=Mine\nX-GNOME-Autostart-enabled=false\n", complete},
      {"another type", "[Desktop Entry]\nType=Link\nName=Mine\nExec=/usr/bin/syncd\nURL=x\n", complete},
      {"a complete override of the user's own is kept",
       "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/syncd --quiet\nHidden=true\n",
       "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/syncd --quiet\nHidden=false\n"},
  };
  for (const Case& c : cases) {
    t.file(".config/autostart/sync.desktop", c.override);
    StartupReport r = e->ScanStartup(false);
    const StartupItem* sync = byLabel(r, "sync");
    ASSERT_TRUE(sync) << c.name;
    ToggleResult on = e->SetStartup(r, sync->ID, true);
    ASSERT_TRUE(on.Item) << c.name << ": " << on.Reason;
    EXPECT_TRUE(on.Item->On) << c.name;
    EXPECT_EQ(slurp(over), c.want) << c.name;
    desktopEntry alone = parseDesktop(slurp(over));
    EXPECT_TRUE(alone.hasEntry && alone.isApplication() && alone.enabled()) << c.name;
    EXPECT_EQ(execProgram(alone.get("Exec")), "/usr/bin/syncd") << c.name;
    EXPECT_EQ(slurp(sysFile), system) << c.name;
  }
}

// The user's file of a system entry's name is all the desktop reads of that
// entry: nothing of the system file shows through it.
TEST_F(LinuxStartup, AUsersOverrideStandsWhollyForTheSystemEntry) {
  system("quiet.desktop", "Name=Quiet\nExec=/usr/bin/tray\nX-GNOME-Autostart-enabled=false\n");
  struct Case {
    std::string name, override, status;
  } cases[] = {
      {"none: the system file's own switch", "", "off"},
      {"a complete override without the system file's switch",
       "[Desktop Entry]\nType=Application\nName=Quiet\nExec=/usr/bin/tray\n", "on"},
      {"one that names no program starts nothing", "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", "off"},
      {"nor does one of another type",
       "[Desktop Entry]\nType=Link\nName=Quiet\nExec=/usr/bin/tray\nURL=https://example.com\n", "off"},
      {"a complete one that is hidden",
       "[Desktop Entry]\nType=Application\nName=Quiet\nExec=/usr/bin/tray\nHidden=true\n", "off"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(t / ".config/autostart/quiet.desktop");
    if (!c.override.empty()) t.file(".config/autostart/quiet.desktop", c.override);
    const StartupReport r = e->ScanStartup(false);
    const StartupItem* quiet = byLabel(r, "quiet");
    ASSERT_TRUE(quiet) << c.name;
    EXPECT_EQ(quiet->Status, c.status) << c.name;
    EXPECT_EQ(quiet->On, c.status != "off") << c.name;
  }
}

TEST_F(LinuxStartup, AnOverrideMadeSinceTheScanIsEditedNotReplaced) {
  StartupReport r = e->ScanStartup(false);
  const std::string mine = "[Desktop Entry]\nType=Application\nName=My Tray\nExec=tray --quiet\n";
  t.file(".config/autostart/tray.desktop", mine);
  ToggleResult off = e->SetStartup(r, byLabel(r, "tray")->ID, false);
  ASSERT_TRUE(off.Item) << off.Reason;
  EXPECT_EQ(slurp(t / ".config/autostart/tray.desktop"), mine + "Hidden=true\n");
  EXPECT_EQ(off.Item->Name, "My Tray");
}

TEST_F(LinuxStartup, AnOverrideThatIsALinkIsReplacedNotFollowed) {
  const std::string elsewhere = t.file("elsewhere/sync.desktop", "[Desktop Entry]\nHidden=true\n");
  const std::string over = t / ".config/autostart/sync.desktop";
  ASSERT_EQ(::symlink(elsewhere.c_str(), over.c_str()), 0);
  StartupReport r = e->ScanStartup(false);
  ToggleResult on = e->SetStartup(r, byLabel(r, "sync")->ID, true);
  ASSERT_TRUE(on.Item) << on.Reason;
  struct stat st {};
  ASSERT_EQ(::lstat(over.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(slurp(elsewhere), "[Desktop Entry]\nHidden=true\n");
  EXPECT_NE(slurp(over).find("Exec=/usr/bin/syncd\n"), std::string::npos);
}

TEST_F(LinuxStartup, SwitchesRefuseWhatChangedOrCannotBeSwitched) {
  StartupReport r = e->ScanStartup(false);
  EXPECT_EQ(e->SetStartup(r, "startup/99", false).Reason, "changed");
  EXPECT_EQ(e->SetStartup(r, byLabel(r, "gone")->ID, false).Reason, "changed") << "broken entries have no switch";
  std::filesystem::remove(t / ".config/autostart/chat.desktop");
  ToggleResult vanished = e->SetStartup(r, byLabel(r, "chat")->ID, false);
  EXPECT_EQ(vanished.Reason, "changed");
  EXPECT_FALSE(vanished.Item);

  // A user entry turned into something that is no desktop entry is left alone.
  t.file(".config/autostart/off.desktop", "garbage");
  ToggleResult bad = e->SetStartup(r, byLabel(r, "off")->ID, true);
  EXPECT_EQ(bad.Reason, "failed");
  ASSERT_TRUE(bad.Item);
  EXPECT_EQ(slurp(t / ".config/autostart/off.desktop"), "garbage");
}

// Autostart: an entry for other desktop environments is never started in
// this one, so it is not shown on, nor can it be switched on; its program
// being there or not is what makes it broken, as for any entry.
TEST_F(LinuxStartup, AnEntryForOtherDesktopsOnlyIsOffHere) {
  e->Env.Lin.Desktops = {"ubuntu", "GNOME"};
  system("kdeconnect.desktop", "Name=KDE Connect\nExec=chat\nOnlyShowIn=KDE;\n");
  system("gnome-only.desktop", "Name=GNOME only\nExec=tray\nOnlyShowIn=GNOME;\n");
  user("not-gnome.desktop", "Name=Not GNOME\nExec=tray\nNotShowIn=GNOME;\n");
  user("kde-gone.desktop", "Name=KDE gone\nExec=/opt/kde-gone/run\nOnlyShowIn=KDE;\n");
  StartupReport r = e->ScanStartup(false);
  for (const char* label : {"kdeconnect", "not-gnome"}) {
    const StartupItem* it = byLabel(r, label);
    ASSERT_TRUE(it) << label;
    EXPECT_FALSE(it->On || it->Toggle || it->Selectable) << label;
    EXPECT_EQ(it->Status, "off") << label;
    EXPECT_EQ(it->Note, "이 데스크톱 환경에서는 실행되지 않는 항목입니다.") << label;
    EXPECT_EQ(e->SetStartup(r, it->ID, true).Reason, "changed") << label;
  }
  EXPECT_FALSE(exists(t / ".config/autostart/kdeconnect.desktop")) << "no override was written";
  const StartupItem* gnome = byLabel(r, "gnome-only");
  EXPECT_TRUE(gnome->On && gnome->Toggle);
  EXPECT_EQ(gnome->Status, "on");
  const StartupItem* gone = byLabel(r, "kde-gone");
  EXPECT_EQ(gone->Status, "broken");
  EXPECT_TRUE(gone->Selectable);
}

TEST_F(LinuxStartup, RemovesOnlyUserEntriesThatAreStillBroken) {
  StartupReport r = e->ScanStartup(false);
  std::vector<std::string> ids;
  for (const StartupItem& it : r.Items) ids.push_back(it.ID);
  StartupResult res = e->RemoveStartup(r, ids);
  EXPECT_EQ(res.Removed, std::vector<std::string>{"Gone App"});
  EXPECT_TRUE(res.Failed.empty());
  EXPECT_FALSE(exists(t / ".config/autostart/gone.desktop"));
  EXPECT_TRUE(exists(t / ".local/share/Trash/files/gone.desktop"));
  EXPECT_TRUE(exists(t / ".local/share/Trash/info/gone.desktop.trashinfo"));
  EXPECT_TRUE(exists(t / "etc/xdg/autostart/oldagent.desktop")) << "system entries are never removed";
  EXPECT_TRUE(exists(t / ".config/autostart/chat.desktop"));

  // Since the scan the program came back: the entry stays.
  user("gone.desktop", "Name=Gone App\nExec=/opt/gone/bin/gone\n");
  StartupReport r2 = e->ScanStartup(false);
  t.file("opt/gone/bin/gone");
  StartupResult res2 = e->RemoveStartup(r2, {byLabel(r2, "gone")->ID});
  EXPECT_TRUE(res2.Removed.empty());
  ASSERT_EQ(res2.Failed.size(), 1u);
  EXPECT_EQ(res2.Failed[0].Reason, "검사 후 변경됨");
  EXPECT_TRUE(exists(t / ".config/autostart/gone.desktop"));
}

}  // namespace
}  // namespace sorvo::clean
