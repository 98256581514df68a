#include "internal/clean/linux/rules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "internal/clean/linux/adapter.h"
#include "internal/clean/linux/environment.h"
#include "internal/clean/engine.h"
#include "internal/clean/platform.h"
#include "internal/clean/test_support.h"
#include "tools/demohome_linux.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;
using Days = std::chrono::duration<int64_t, std::ratio<86400>>;

// Dates path and everything below it days ago.
void age(const std::string& path, int days) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        (std::chrono::system_clock::now() - Days(days)).time_since_epoch())
                        .count();
  const timespec times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  std::vector<std::string> paths{path};
  if (std::filesystem::is_directory(path))
    for (const auto& e : std::filesystem::recursive_directory_iterator(path)) paths.push_back(e.path().string());
  for (const std::string& p : paths) ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A scan context over a fake root, its indexes taken from the Linux adapter.
class LinuxRulesTest : public ::testing::Test {
 protected:
  Ctx& ctx() {
    Env env = LinuxEnv(t.path());
    auto sys = std::make_shared<linuxSys>(env);
    c = std::make_unique<Ctx>();
    c->Env = env;
    c->Sys = sys;
    c->Installed = std::make_shared<clean::Installed>(sys->Installed());
    c->Running = std::make_shared<clean::Running>(sys->Running());
    c->FullDisk = true;
    return *c;
  }
  static std::vector<std::string> names(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& it : items) out.push_back(it.Name);
    return out;
  }
  static const Item* byPath(const std::vector<Item>& items, const std::string& path) {
    for (const Item& it : items)
      if (!it.Paths.empty() && it.Paths[0].Path == path) return &it;
    return nullptr;
  }

  TempDir t;
  std::unique_ptr<Ctx> c;
};

TEST_F(LinuxRulesTest, AppCachesOfTheCacheFolderSnapsAndInstalledFlatpaks) {
  t.file(".cache/Thumbnails/normal/a.png", std::string(5000, 'x'));
  t.file(".cache/google-chrome/Default/Cache/x", std::string(5000, 'x'));
  t.file(".cache/foo.log", std::string(5000, 'x'));
  t.file(".cache/.hidden/x", std::string(5000, 'x'));
  t.file(".cache/spotify/Data/x", std::string(5000, 'x'));
  t.dir(".cache/empty");
  ASSERT_EQ(::symlink((t / ".cache/spotify").c_str(), (t / ".cache/alias").c_str()), 0);
  t.file("snap/spotify/common/.cache/x", std::string(5000, 'x'));
  t.file("snap/firefox/common/.cache/x", std::string(5000, 'x'));
  t.file("var/lib/flatpak/app/org.gimp.GIMP/current", "");
  t.file(".var/app/org.gimp.GIMP/cache/x", std::string(5000, 'x'));
  t.file(".var/app/com.example.Old/cache/x", std::string(5000, 'x'));
  t.file("proc/9/comm", "spotify\n");

  std::vector<Item> items = scanLinAppCache(ctx());
  EXPECT_EQ(names(items), (std::vector<std::string>{"미리 보기 이미지(썸네일)", "foo.log", "spotify", "spotify (Snap)",
                                                    "GIMP (Flatpak)"}));
  EXPECT_EQ(byPath(items, t / ".cache/foo.log")->Paths[0].Mode, ModeWhole);
  EXPECT_EQ(byPath(items, t / ".cache/Thumbnails")->Paths[0].Mode, ModeContents);
  const Item* spotify = byPath(items, t / ".cache/spotify");
  EXPECT_TRUE(spotify->Running);
  EXPECT_EQ(spotify->Note, "실행 중인 앱입니다. 정리 후 앱을 다시 시작하세요.");
  EXPECT_EQ(byPath(items, t / ".var/app/org.gimp.GIMP/cache")->Paths[0].Mode, ModeContents);
}

TEST(FlatpakName, TheLastMeaningfulPartOfTheID) {
  struct Case {
    std::string id, name;
  } cases[] = {{"org.gnome.Maps", "Maps"},         {"com.spotify.Client", "Spotify"},
               {"org.telegram.desktop", "Telegram"}, {"io.github.foo.App", "Foo"},
               {"app", "App"},                      {"org..Editor.", "Editor"}};
  for (const Case& c : cases) EXPECT_EQ(flatpakName(c.id), c.name) << c.id;
}

TEST(LinKeepName, TheDesktopsAndSharedToolsFolders) {
  for (const char* kept : {"gtk-3.0", "GTK30", "autostart", "gnome-maps-data", "kdeconnect-x", "bashrc",
                           "org.freedesktop.foo", "org.gnome.Maps", ".hidden", "abc", "NPKI", "Code", "pulse"})
    EXPECT_TRUE(linKeepName(kept)) << kept;
  for (const char* offered : {"skypeforlinux", "Atom", "com.example.TaskBoard", "Mailspring"})
    EXPECT_FALSE(linKeepName(offered)) << offered;
}

TEST_F(LinuxRulesTest, LeftoversOfRemovedProgramsOnly) {
  t.file("usr/bin/slack");
  t.dir("bin");
  t.file(".config/Slack/settings", std::string(5000, 'x'));          // installed
  t.file(".config/Mailspring/config.json", std::string(5000, 'x'));  // removed; two places
  t.file(".local/share/Mailspring/db", std::string(5000, 'x'));
  t.file(".config/Typora/autosave/draft.md", std::string(5000, 'x'));
  t.file(".config/gnome-maps-data/x", std::string(5000, 'x'));  // the desktop's
  t.file(".config/Postman/x", std::string(5000, 'x'));          // recent
  t.dir(".config/EmptyOldApp");
  for (const char* rel : {".config/Slack", ".config/Mailspring", ".local/share/Mailspring", ".config/Typora",
                          ".config/gnome-maps-data", ".config/EmptyOldApp"})
    age(t / rel, 60);
  age(t / ".config/Postman", 10);
  t.file(".var/app/com.example.Old/data/x", std::string(5000, 'x'));

  std::vector<Item> items = scanLinLeftovers(ctx());
  EXPECT_EQ(names(items), (std::vector<std::string>{"Mailspring", "Typora"})) << "without flatpak folders, no flatpak leftover";
  EXPECT_EQ(items[0].Paths.size(), 2u);
  EXPECT_EQ(items[0].Detail, "~/.config/Mailspring 외 1곳");
  EXPECT_EQ(items[1].Note, "자동 저장 또는 백업 데이터가 포함되어 있습니다.");

  t.dir("var/lib/flatpak/app/org.gimp.GIMP");
  t.file(".var/app/org.gimp.GIMP/config/x", std::string(5000, 'x'));
  items = scanLinLeftovers(ctx());
  EXPECT_EQ(names(items), (std::vector<std::string>{"Mailspring", "Typora", "Old (Flatpak)"}));
  EXPECT_EQ(items[2].Paths[0].Path, t / ".var/app/com.example.Old");
  EXPECT_EQ(items[2].Note, "최근 7일 이내 사용 기록이 있습니다.");
}

TEST_F(LinuxRulesTest, LogsTempDevAndTrash) {
  t.file(".xsession-errors.old", std::string(5000, 'x'));
  t.file(".local/share/xorg/Xorg.0.log.old", std::string(5000, 'x'));
  t.file(".local/share/xorg/Xorg.0.log", std::string(5000, 'x'));
  t.file("var/crash/_usr_bin_x.crash", std::string(5000, 'x'));
  std::vector<Item> logs = scanLinLogs(ctx());
  EXPECT_EQ(names(logs), (std::vector<std::string>{"지난 세션 오류 기록", "지난 화면 서버(Xorg) 기록", "프로그램 충돌 보고서"}));
  EXPECT_EQ(logs[1].Paths.size(), 1u);
  EXPECT_EQ(logs[1].Detail, "~/.local/share/xorg");
  EXPECT_EQ(logs[2].Detail, t / "var/crash");

  t.file("var/tmp/old.tar", std::string(5000, 'x'));
  age(t / "var/tmp/old.tar", 10);
  t.file("var/tmp/new.tar", std::string(5000, 'x'));
  std::vector<Item> temp = scanLinTemp(ctx());
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_EQ(temp[0].Name, "오래 보관된 임시 파일 1개");

  t.file(".cache/yarn/v6/x", std::string(5000, 'x'));
  t.file(".yarn/berry/cache/x", std::string(5000, 'x'));
  t.file(".npm/_cacache/x", std::string(5000, 'x'));
  EXPECT_EQ(names(scanLinDev(ctx())), (std::vector<std::string>{"npm 캐시", "Yarn 캐시", "Yarn 캐시"}));

  EXPECT_TRUE(scanLinTrash(ctx()).empty());
  t.file(".local/share/Trash/files/a.txt", std::string(4096, 'x'));
  t.file(".local/share/Trash/info/a.txt.trashinfo", "[Trash Info]\n");
  std::vector<Item> trash = scanLinTrash(ctx());
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0].Name, "휴지통 (1개)");
  EXPECT_EQ(trash[0].Size, 4096);
  EXPECT_EQ(trash[0].Files, 1);
  ASSERT_EQ(trash[0].Paths.size(), 2u);
  EXPECT_EQ(trash[0].Paths[1].Path, t / ".local/share/Trash/info");
  EXPECT_EQ(trash[0].Paths[1].Mode, ModeContents);
}

// Emptying the Trash deletes each file with its info file; a file that
// stays (a certificate folder) keeps its info, so that the desktop's Trash
// can still put it back, and an info file of nothing goes.
TEST_F(LinuxRulesTest, EmptyingTheTrashKeepsTheInfoOfWhatStays) {
  const std::string trash = t.dir(".local/share/Trash");
  t.file(".local/share/Trash/files/old.bin", std::string(8192, 'x'));
  t.file(".local/share/Trash/info/old.bin.trashinfo", "[Trash Info]\nPath=/x/old.bin\n");
  t.file(".local/share/Trash/files/NPKI/yessign/signCert.der", "cert");
  t.file(".local/share/Trash/info/NPKI.trashinfo", "[Trash Info]\nPath=/x/NPKI\n");
  t.file(".local/share/Trash/info/gone.txt.trashinfo", "[Trash Info]\nPath=/x/gone.txt\n");
  t.file(".local/share/Trash/directorysizes", "12288 1700000000 old%20dir\n");
  auto eng = NewFor(t.path(), OS::Linux);
  ASSERT_TRUE(eng);
  Report rep = (*eng)->Scan(nullptr);
  std::vector<std::string> ids;
  for (const Category& c : rep.Categories)
    if (c.ID == "trash")
      for (const Item& it : c.Items) ids.push_back(it.ID);
  ASSERT_EQ(ids.size(), 1u);
  Result res = (*eng)->Clean(rep, ids, nullptr);
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Path, trash + "/files");
  for (const char* kept : {"files/NPKI/yessign/signCert.der", "info/NPKI.trashinfo"})
    EXPECT_TRUE(testing::exists(trash + "/" + kept)) << kept;
  for (const char* gone : {"files/old.bin", "info/old.bin.trashinfo", "info/gone.txt.trashinfo", "directorysizes"})
    EXPECT_FALSE(testing::exists(trash + "/" + gone)) << gone;
}

TEST_F(LinuxRulesTest, BrokenEntriesAndLinksWithAFreshCheck) {
  t.file("usr/bin/present");
  t.dir("bin");
  t.file(".config/autostart/gone.desktop", "[Desktop Entry]\nName=Gone\nExec=/opt/gone/run\n");
  t.file(".config/autostart/ok.desktop", "[Desktop Entry]\nName=Ok\nExec=present\n");
  t.file(".local/share/applications/old.desktop", "[Desktop Entry]\nName=Old Game\nExec=oldgame %U\n");
  t.file(".local/share/applications/web.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=x\n");
  t.file("Desktop/zoom.desktop", "[Desktop Entry]\nName=Zoom\nTryExec=/opt/zoom/zoom\nExec=present\n");
  t.file(".local/share/tool/bin/tool");
  t.dir(".local/bin");
  ASSERT_EQ(::symlink((t / ".local/share/tool/bin/tool").c_str(), (t / ".local/bin/tool").c_str()), 0);
  ASSERT_EQ(::symlink((t / "removed/tool").c_str(), (t / ".local/bin/old").c_str()), 0);

  std::vector<Item> items = scanLinBroken(ctx());
  EXPECT_EQ(names(items), (std::vector<std::string>{"자동 실행 항목: Gone", "앱 메뉴 바로 가기: Old Game",
                                                    "바탕 화면 바로 가기: Zoom", "끊어진 링크: old"}));
  EXPECT_EQ(items[0].Detail, "대상 없음: /opt/gone/run");
  EXPECT_EQ(items[3].Detail, "대상 없음: ~/removed/tool");
  EXPECT_TRUE(items[3].Paths[0].BrokenLink);
  EXPECT_EQ(items[3].Size, 0);
  EXPECT_GT(items[0].Size, 0);

  const Target& gone = items[0].Paths[0];
  ASSERT_TRUE(gone.check);
  EXPECT_FALSE(gone.check());
  t.file("opt/gone/run");
  EXPECT_EQ(gone.check(), errChanged) << "the program came back";
}

// A user's file named like a system entry is that entry's override, here
// the switch that keeps it off or the menu editor's copy that hides it:
// trashing it would bring the system entry back.
TEST_F(LinuxRulesTest, AnOverrideThatKeepsASystemEntryOffOrHiddenIsNeverBroken) {
  t.file("usr/bin/syncd");
  t.dir("bin");
  const std::string stale = "[Desktop Entry]\nExec=/usr/bin/oldsyncd\n";
  t.file("etc/xdg/autostart/sync.desktop", "[Desktop Entry]\nName=Sync\nExec=/usr/bin/syncd\n");
  t.file(".config/autostart/sync.desktop", stale + "Name=Sync\nHidden=true\n");
  t.file(".config/autostart/mine.desktop", "[Desktop Entry]\nName=Mine\nExec=/usr/bin/oldsyncd\n");
  for (const char* name : {"hidden", "nodisplay", "shown"})
    t.file(std::string("usr/share/applications/") + name + ".desktop", "[Desktop Entry]\nExec=/usr/bin/syncd\n");
  t.file(".local/share/applications/hidden.desktop", stale + "Name=Hidden\nHidden=True\n");
  t.file(".local/share/applications/nodisplay.desktop", stale + "Name=NoDisplay\nNoDisplay=true\n");
  t.file(".local/share/applications/shown.desktop", stale + "Name=Shown\n");
  t.file(".local/share/applications/alone.desktop", stale + "Name=Alone\nNoDisplay=true\n");
  EXPECT_EQ(names(scanLinBroken(ctx())),
            (std::vector<std::string>{"자동 실행 항목: Mine", "앱 메뉴 바로 가기: Alone", "앱 메뉴 바로 가기: Shown"}));
}

TEST_F(LinuxRulesTest, ADesktopFolderOutsideTheFakeHomeIsNeverScanned) {
  TempDir outside;
  outside.file("gone.desktop", "[Desktop Entry]\nName=Gone\nExec=/opt/gone/run\n");
  t.file(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + outside.path() + "\"\n");
  t.file("Desktop/old.desktop", "[Desktop Entry]\nName=Old\nExec=/opt/old/run\n");
  std::vector<Item> items = scanLinBroken(ctx());
  EXPECT_EQ(names(items), std::vector<std::string>{"바탕 화면 바로 가기: Old"});
}

// The demo home offers junk only: nothing of the user's own files, of an
// installed program's settings or of a service that is running.
TEST_F(LinuxRulesTest, TheDemoHomeOffersOnlyJunk) {
  ASSERT_EQ(demo::buildLinuxHome(t.path(), demo::HomeSize::Small), "");
  Ctx& cx = ctx();
  std::vector<std::string> temp;
  for (const Item& it : scanLinTemp(cx))
    for (const Target& p : it.Paths) temp.push_back(p.Path.substr(t.path().size() + 1));
  std::sort(temp.begin(), temp.end());
  EXPECT_EQ(temp, (std::vector<std::string>{"tmp/installer-1.2.3.deb", "tmp/old-build-4f2a", "tmp/report-draft.tmp",
                                            "var/tmp/flatpak-cache-7QX2L1", "var/tmp/kdecache-demo.tar"}));

  std::vector<Item> all;
  for (auto scan : {scanLinAppCache, scanLinBrowsers, scanLinLogs, scanLinTemp, scanLinDev, scanLinLeftovers,
                    scanLinBroken, scanLinTrash})
    for (Item& it : scan(cx)) all.push_back(std::move(it));
  EXPECT_GE(all.size(), 40u);
  for (const Item& it : all)
    for (const Target& p : it.Paths) {
      const std::string rel = p.Path.substr(t.path().size() + 1);
      for (const char* keep : {"Documents", "Pictures", "Music", "Downloads", "Projects", "Desktop/todo.txt",
                               "Desktop/firefox.desktop", ".ssh", ".gnupg", ".mozilla", ".bashrc", ".xsession-errors",
                               ".config/Code", ".config/Slack", ".config/spotify", ".config/GIMP", ".config/Postman",
                               ".config/user-dirs.dirs", ".local/share/TelegramDesktop", ".local/share/Steam",
                               ".local/share/keyrings", ".cache/sorvo", ".var/app/com.github.tchx84.Flatseal",
                               ".local/bin/hugo", ".local/bin/py", "etc", "usr", "proc", "tmp/fresh-download.part"})
        EXPECT_FALSE(rel == keep || rel.starts_with(std::string(keep) + "/")) << it.Name << ": " << rel;
    }
}

}  // namespace
}  // namespace sorvo::clean
