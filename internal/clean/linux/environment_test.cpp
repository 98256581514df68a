#include "internal/clean/linux/environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "internal/clean/fs/paths.h"
#include "internal/clean/platform.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

TEST(LinuxPaths, AFakeRootKeepsEverythingInsideIt) {
  // The lookup answers every variable the same: a folder outside the fake
  // home is never taken, one inside it is.
  LinuxPaths p = linuxPaths("/tmp/l", "/tmp/l", [](std::string_view) { return std::string("/usr/bin"); });
  EXPECT_EQ(p.Config, "/tmp/l/.config");
  EXPECT_EQ(p.Cache, "/tmp/l/.cache");
  p = linuxPaths("/tmp/l", "/tmp/l", [](std::string_view) { return std::string("/tmp/l/x/../xdg"); });
  EXPECT_EQ(p.Config, "/tmp/l/xdg");
  EXPECT_EQ(p.SysAutostart, std::vector<std::string>{"/tmp/l/etc/xdg/autostart"}) << "a fake root's own only";
  p = linuxPaths("/tmp/l", "/tmp/l", {});
  EXPECT_EQ(p.Config, "/tmp/l/.config");
  EXPECT_EQ(p.Data, "/tmp/l/.local/share");
  EXPECT_EQ(p.Cache, "/tmp/l/.cache");
  EXPECT_EQ(p.State, "/tmp/l/.local/state");
  EXPECT_EQ(p.Trash, "/tmp/l/.local/share/Trash");
  EXPECT_EQ(p.Autostart, "/tmp/l/.config/autostart");
  EXPECT_EQ(p.SysAutostart, std::vector<std::string>{"/tmp/l/etc/xdg/autostart"});
  EXPECT_EQ(p.AppDirs, (std::vector<std::string>{
                           "/tmp/l/.local/share/applications", "/tmp/l/usr/share/applications",
                           "/tmp/l/usr/local/share/applications", "/tmp/l/var/lib/flatpak/exports/share/applications",
                           "/tmp/l/.local/share/flatpak/exports/share/applications",
                           "/tmp/l/var/lib/snapd/desktop/applications"}));
  EXPECT_EQ(p.Desktop, "/tmp/l/Desktop");
  ASSERT_EQ(p.Path.size(), 17u);  // home and root are one folder, so bin appears once
  EXPECT_EQ(p.Path.front(), "/tmp/l/usr/local/sbin");
  EXPECT_EQ(p.Path.back(), "/tmp/l/go/bin");
  for (const std::string& dir : p.Path) EXPECT_TRUE(dir.starts_with("/tmp/l/")) << dir;
}

TEST(LinuxPaths, TheRealRootTakesXDGVariablesInsideTheHomeAndPATH) {
  // A folder outside the home may be shared or the system's own: the
  // default stands in for it.
  const std::map<std::string, std::string, std::less<>> vars{
      {"XDG_CONFIG_HOME", "/home/u/cfg//x/"}, {"XDG_CACHE_HOME", "relative/cache"}, {"XDG_DATA_HOME", ""},
      {"XDG_STATE_HOME", "/var/lib"},         {"PATH", "/opt/tools/bin/:relative::/usr/bin:/opt/tools/bin"},
      {"XDG_CONFIG_DIRS", "/etc/xdg/xdg-ubuntu/:relative::/etc/xdg:/etc/xdg/xdg-ubuntu"},
      {"XDG_DATA_DIRS", "/run/current-system/sw/share:/usr/share/:share"},
      {"XDG_CURRENT_DESKTOP", "ubuntu::GNOME"}};
  auto lookup = [&](std::string_view name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
  LinuxPaths p = linuxPaths("/home/u", "/", lookup);
  EXPECT_EQ(p.Config, "/home/u/cfg/x");
  EXPECT_EQ(p.Autostart, "/home/u/cfg/x/autostart");
  EXPECT_EQ(p.Cache, "/home/u/.cache");
  EXPECT_EQ(p.Data, "/home/u/.local/share");
  EXPECT_EQ(p.State, "/home/u/.local/state");
  EXPECT_EQ(p.SysAutostart, (std::vector<std::string>{"/etc/xdg/xdg-ubuntu/autostart", "/etc/xdg/autostart"}));
  EXPECT_EQ(p.Desktops, (std::vector<std::string>{"ubuntu", "GNOME"}));
  EXPECT_EQ(linuxPaths("/home/u", "/", [](std::string_view) { return std::string("relative"); }).SysAutostart,
            std::vector<std::string>{"/etc/xdg/autostart"});
  ASSERT_EQ(p.AppDirs.size(), 7u);
  EXPECT_EQ(p.AppDirs[1], "/usr/share/applications");
  EXPECT_EQ(p.AppDirs.back(), "/run/current-system/sw/share/applications");
  ASSERT_GE(p.Path.size(), 3u);
  EXPECT_EQ(p.Path[0], "/opt/tools/bin");
  EXPECT_EQ(p.Path[1], "/usr/bin");
  EXPECT_EQ(p.Path[2], "/usr/local/sbin");
  EXPECT_EQ(std::count(p.Path.begin(), p.Path.end(), "/usr/bin"), 1);
  EXPECT_EQ(p.Path.back(), "/home/u/go/bin");
}

TEST(UserDir, ReadsTheKeyAndPassesOverTheHomeItself) {
  TempDir t;
  struct Case {
    std::string text, want;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/h/Schreibtisch"},
      {"# comment\n  XDG_DESKTOP_DIR=\"$HOME/\"  \nXDG_DESKTOP_DIR=\"/data/desk/\"\n", "/data/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},
      {"XDG_DESKTOP_DIR=\"relative/desk\"\n", ""},
      {"XDG_DESKTOP_DIRX=\"$HOME/x\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
      {"XDG_DESKTOP_DIR=\"$HOME/a/../b\"\r\n", "/h/b"},
  };
  for (const Case& c : cases) {
    const std::string file = t.file("user-dirs.dirs", c.text);
    EXPECT_EQ(userDir(file, "XDG_DESKTOP_DIR", "/h"), c.want) << c.text;
  }
  EXPECT_EQ(userDir(t / "missing", "XDG_DESKTOP_DIR", "/h"), "");
}

TEST(LinuxEnv, TheDesktopComesFromUserDirs) {
  TempDir t;
  EXPECT_EQ(LinuxEnv(t.path()).Lin.Desktop, t / "Desktop");
  t.file(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/바탕화면\"\n");
  Env env = LinuxEnv(t.path());
  EXPECT_EQ(env.OS, OS::Linux);
  EXPECT_EQ(env.Home, t.path());
  EXPECT_EQ(env.SysRoot, t.path());
  EXPECT_EQ(env.Temp, t / "tmp");
  EXPECT_EQ(env.Lin.Desktop, t / "바탕화면");
  EXPECT_TRUE(env.Now);
  EXPECT_TRUE(env.Apps.empty());
}

// A fake home is sealed: no folder it names, by value, by ".." or through a
// link, leads the scan or the guard outside it.
TEST(LinuxEnv, AFakeHomeNeverNamesADesktopOutsideIt) {
  TempDir t, outside;
  outside.file("app.desktop");
  ASSERT_EQ(::symlink(outside.path().c_str(), (t / "out-link").c_str()), 0);
  ASSERT_EQ(::symlink((t / "desk-real").c_str(), (t / "in-link").c_str()), 0);
  ASSERT_EQ(::symlink((t / "gone").c_str(), (t / "dangling").c_str()), 0);
  t.dir("desk-real");
  struct Case {
    std::string value, want;
  } cases[] = {
      {outside.path(), t / "Desktop"},
      {"/", t / "Desktop"},
      {"$HOME/../" + baseName(outside.path()), t / "Desktop"},
      {"$HOME/out-link", t / "Desktop"},
      {"$HOME/out-link/sub", t / "Desktop"},
      {"$HOME/dangling", t / "Desktop"},
      {"$HOME/in-link", t / "in-link"},
      {"$HOME/not-yet/desk", t / "not-yet/desk"},
  };
  for (const Case& c : cases) {
    t.file(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + c.value + "\"\n");
    Env env = LinuxEnv(t.path());
    EXPECT_EQ(env.Lin.Desktop, c.want) << c.value;
    EXPECT_TRUE(NewGuard(env).Check(outside / "app.desktop")) << c.value;
  }
}

TEST(LinuxGuard, ALinkInsideAFakeHomeLeadingOutIsNoRoot) {
  TempDir t, outside;
  const std::string victim = outside.file("keep/data");
  for (const char* link : {".cache", "tmp", "Desktop", "var", ".npm", ".local"})
    ASSERT_EQ(::symlink(outside.path().c_str(), (t / link).c_str()), 0) << link;
  Env env = LinuxEnv(t.path());
  EXPECT_EQ(env.Lin.Desktop, "") << "a desktop folder outside is not scanned";
  Guard g = NewGuard(env);
  for (const std::string& path : {victim, outside / "keep", t / ".cache/keep", t / "tmp/keep/data",
                                  t / "var/tmp/keep", t / ".local/share/Trash/keep"})
    EXPECT_TRUE(g.Check(path)) << path;
  EXPECT_TRUE(g.CheckContents(outside.path()));
  EXPECT_TRUE(g.CheckContents(t / ".cache"));
  // A link that leads elsewhere inside the home makes no root there either:
  // what it reaches may be the user's documents.
  TempDir inner;
  inner.dir("Documents/thesis");
  ASSERT_EQ(::symlink((inner / "Documents").c_str(), (inner / ".cache").c_str()), 0);
  EXPECT_TRUE(NewGuard(LinuxEnv(inner.path())).Check(inner / ".cache/thesis"));
  EXPECT_TRUE(NewGuard(LinuxEnv(inner.path())).CheckContents(inner / ".cache"));
}

TEST(LinuxGuard, AllowsTheJunkRootsAndRefusesWhatHoldsUserData) {
  TempDir t;
  for (const char* dir : {".cache/app", ".config/old-app", ".config/sorvo", ".config/dconf", ".local/share/keyrings",
                          ".local/share/Trash/files", ".ssh", ".local/bin", "var/tmp", "var/crash", "tmp", "Desktop",
                          ".var/app/org.x.Y", ".gnupg"})
    t.dir(dir);
  Env env = LinuxEnv(t.path());
  Guard g = NewGuard(env);
  struct Case {
    std::string rel;
    bool allowed;
  } cases[] = {
      {".cache/app", true},
      {".cache/app/x", true},
      {".config/old-app", true},
      {".config/sorvo", false},
      {".config/sorvo/settings", false},
      {".config/dconf/user", false},
      {".local/share/keyrings/login.keyring", false},
      {".local/share/Trash/files/a", true},
      {".ssh/id_rsa", false},
      {".gnupg", false},
      {".local/bin/tool", true},
      {"var/tmp/old", true},
      {"var/crash/_usr_bin_x.crash", true},
      {"tmp/old", true},
      {"Desktop/app.desktop", true},
      {".var/app/org.x.Y", true},
      {".xsession-errors.old", true},
      {".xsession-errors", false},
      {".bashrc", false},
      {"Documents/report.pdf", false},
      {".config/NPKI/cert", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!g.Check(t / c.rel), c.allowed) << c.rel;
  EXPECT_FALSE(g.CheckContents(t / ".cache")) << "the cache root may be emptied";
  EXPECT_TRUE(g.CheckContents(t / ".config")) << "the config root may not";
  EXPECT_TRUE(g.CheckContents(t.path()));
}

// The real system as the user nobody sees it: a home of its own and a shared
// temporary folder, each holding entries of nobody's and of root's.
class RealLinuxGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
    ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
    for (const char* rel : {"home/.cache/app/mine", "home/.config/old-app/x", "tmp/mine"}) t.file(rel);
    testing::giveToNobody(t / "home");
    t.file("home/.cache/app/roots");
    t.file("home/.cache/left-by-root/blob");
    t.file("tmp/theirs");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::lchown((t / "tmp/mine").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod((t / "tmp").c_str(), 01777), 0);
  }

  // Runs fn as nobody over the guard of nobody's real environment.
  std::string asNobody(const std::function<std::string(const Env&, const Guard&)>& fn, std::string tmpdir = "") {
    if (tmpdir.empty()) tmpdir = t / "tmp";
    return testing::inChild(
        [&] {
          auto env = RealLinuxEnv([&](std::string_view name) -> std::string {
            if (name == "HOME") return t / "home";
            if (name == "TMPDIR") return tmpdir;
            return "";
          });
          if (!env) return "env: " + env.error().message();
          return fn(*env, NewGuard(*env));
        },
        true);
  }

  TempDir t;
};

TEST_F(RealLinuxGuard, OnlyTheUsersOwnEntriesGo) {
  const std::string out = asNobody([&](const Env& env, const Guard& g) {
    std::string refused;
    for (const std::string& path :
         {t / "tmp/mine", t / "tmp/theirs", t / "tmp/gone", t / "home/.cache/app", t / "home/.cache/left-by-root",
          t / "home/.config/old-app", t / "home/.cache/app/roots", t / "home", t.path(), std::string("/etc/passwd")})
      if (g.Check(path)) refused += baseName(path) + " ";
    // Again through what was held: a root being emptied is someone
    // else's, its entries are judged one by one.
    auto tmp = g.HoldContents(env.Temp);
    if (!tmp) return "hold tmp: " + tmp.error().message();
    auto dir = tmp->openDir(tmp->look().value());
    if (!dir) return "open tmp: " + dir.error().message();
    const bool entries = !g.CheckEntry(**dir, "mine") && errors::Is(g.CheckEntry(**dir, "theirs"), errNotAllowed);
    const bool held = g.Hold(t / "tmp/mine").has_value() && errors::Is(errors::errorOf(g.Hold(t / "tmp/theirs")), errNotAllowed) &&
                      errors::Is(errors::errorOf(g.HoldContents(t / "home/.cache/left-by-root")), errNotAllowed);
    return refused + (entries ? "entries " : "") + (held ? "held" : "");
  });
  EXPECT_EQ(out, "theirs left-by-root roots home " + baseName(t.path()) + " passwd entries held");
}

TEST_F(RealLinuxGuard, ATemporaryFolderThatHoldsTheHomeIsNoRoot) {
  t.file("home/Documents/thesis.odt");
  testing::giveToNobody(t / "home");
  for (const std::string& tmpdir : {std::string("/"), t.path(), t / "home"}) {
    const std::string out = asNobody(
        [&](const Env&, const Guard& g) {
          std::string allowed;
          for (const std::string& path : {t / "home/Documents", t / "home/Documents/thesis.odt", t / "home"})
            if (!g.Check(path) || !g.CheckContents(path)) allowed += path + " ";
          return allowed;
        },
        tmpdir);
    EXPECT_EQ(out, "") << tmpdir;
  }
}

TEST_F(RealLinuxGuard, TheLayoutKeepsToTheHomeAndTheSharedFolders) {
  const std::string out = asNobody([&](const Env& env, const Guard&) {
    return env.Home + " " + env.Temp + " " + env.SysRoot + " " + env.Lin.Cache + " " + env.Lin.Trash;
  });
  EXPECT_EQ(out, t / "home" + " " + t / "tmp" + " / " + t / "home/.cache" + " " + t / "home/.local/share/Trash");
  // Root's real home is its own, whatever HOME says.
  auto root = RealLinuxEnv([&](std::string_view name) { return name == "HOME" ? t / "home" : std::string(); });
  ASSERT_TRUE(root) << root.error().message();
  EXPECT_EQ(root->Home, cleanPath(::getpwuid(0)->pw_dir));
  EXPECT_EQ(root->Temp, "/tmp");
  // What root owns in the shared folders belongs to the system's services.
  const Guard g = NewGuard(*root);
  for (const std::string& path : {t / "tmp/theirs", std::string("/tmp/x"), std::string("/var/tmp/x")})
    EXPECT_TRUE(errors::Is(g.Check(path), errNotAllowed)) << path;
  EXPECT_TRUE(g.CheckContents("/tmp"));
}

}  // namespace
}  // namespace sorvo::clean
