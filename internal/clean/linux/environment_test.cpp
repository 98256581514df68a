#include "internal/clean/linux/environment.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

TEST(LinuxPaths, AFakeRootKeepsEverythingInsideIt) {
  LinuxPaths p = linuxPaths("/tmp/l", "/tmp/l", [](std::string_view) { return std::string("/usr/bin"); });
  EXPECT_EQ(p.Config, "/usr/bin");  // the lookup answers every variable the same here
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

TEST(LinuxPaths, TheRealRootTakesXDGVariablesAndPATH) {
  const std::map<std::string, std::string, std::less<>> vars{
      {"XDG_CONFIG_HOME", "/cfg//x/"}, {"XDG_CACHE_HOME", "relative/cache"}, {"XDG_DATA_HOME", ""},
      {"PATH", "/opt/tools/bin/:relative::/usr/bin:/opt/tools/bin"}};
  auto lookup = [&](std::string_view name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
  LinuxPaths p = linuxPaths("/home/u", "/", lookup);
  EXPECT_EQ(p.Config, "/cfg/x");
  EXPECT_EQ(p.Autostart, "/cfg/x/autostart");
  EXPECT_EQ(p.Cache, "/home/u/.cache");
  EXPECT_EQ(p.Data, "/home/u/.local/share");
  EXPECT_EQ(p.SysAutostart, std::vector<std::string>{"/etc/xdg/autostart"});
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
  EXPECT_EQ(env.OS, "linux");
  EXPECT_EQ(env.Home, t.path());
  EXPECT_EQ(env.SysRoot, t.path());
  EXPECT_EQ(env.Temp, t / "tmp");
  EXPECT_EQ(env.Lin.Desktop, t / "바탕화면");
  EXPECT_TRUE(env.Now);
  EXPECT_TRUE(env.Apps.empty());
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

}  // namespace
}  // namespace sorvo::clean
