#include "internal/clean/win/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "internal/clean/fs/paths.h"
#include "internal/clean/platform.h"
#include "internal/clean/test_support.h"
#include "internal/clean/win/rules.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

TEST(WinEnv, LaysOutASystemDriveWithOneUser) {
  const Env env = WinEnv("/tmp/w");
  const WinPaths& w = env.Win;
  EXPECT_EQ(env.OS, OS::Windows);
  EXPECT_EQ(env.Home, "/tmp/w/Users/tester");
  EXPECT_EQ(env.Temp, "/tmp/w/Users/tester/AppData/Local/Temp");
  EXPECT_EQ(env.SysRoot, "/tmp/w");
  EXPECT_EQ(env.Apps, std::vector<std::string>{"/tmp/w/Program Files"});
  EXPECT_TRUE(env.Bins.empty());
  EXPECT_TRUE(env.Now);
  EXPECT_EQ(w.AppData, "/tmp/w/Users/tester/AppData/Roaming");
  EXPECT_EQ(w.LocalLow, "/tmp/w/Users/tester/AppData/LocalLow");
  EXPECT_EQ(w.ProgramFilesX86, "/tmp/w/Program Files (x86)");
  EXPECT_EQ(w.PublicDesktop, "/tmp/w/Users/Public/Desktop");
  EXPECT_EQ(w.StartMenu, "/tmp/w/Users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs");
  EXPECT_EQ(w.CommonStartMenu, "/tmp/w/ProgramData/Microsoft/Windows/Start Menu/Programs");
  EXPECT_TRUE(w.StartupFolder().ends_with("/Startup"));
  EXPECT_TRUE(w.CommonStartupFolder().ends_with("/StartUp"));
}

TEST(WinGuard, AllowsTheJunkPlacesAndProtectsTheSecrets) {
  TempDir t;
  const Env env = WinEnv(t.path());
  const WinPaths& w = env.Win;
  for (const char* rel : {"Packages/App", "Microsoft/Windows/INetCache", "Acme/Cache", "Temp/x"})
    t.dir("Users/tester/AppData/Local/" + std::string(rel));
  for (const char* rel :
       {"Windows/Temp", "Windows/System32", "Users/tester/AppData/Roaming/Microsoft/Protect", "Users/tester/Desktop",
        "Users/tester/Documents", "Program Files/Acme", "ProgramData/Microsoft/Crypto"})
    t.dir(rel);
  const Guard g = NewGuard(env);
  const errors::Error allowed;
  struct Case {
    std::string path;
    errors::Error want;
    bool contents = false;
  } cases[] = {
      {w.LocalAppData + "/Acme", allowed},
      {w.LocalAppData + "/Acme/Cache", allowed, true},
      {w.LocalAppData + "/Packages", errProtected},
      {w.LocalAppData + "/Packages/App", errProtected},
      {w.LocalAppData + "/Microsoft", errProtected},
      {w.LocalAppData + "/Microsoft/Windows/INetCache", allowed, true},
      {w.LocalAppData + "/Microsoft/Vault", errProtected},
      {w.LocalAppData + "/Sorvo", errProtected},
      {w.AppData + "/Microsoft/Protect/key", errProtected},
      {w.ProgramFiles + "/WindowsApps", errProtected},
      {w.ProgramData + "/Microsoft/Crypto", errProtected},
      {w.ProgramFiles + "/Acme", allowed},
      {w.Desktop + "/old.lnk", allowed},
      {w.Windir + "/Temp", allowed, true},
      {w.Windir + "/Temp/x", allowed},
      {w.Windir + "/System32", errNotAllowed},
      {env.Home + "/Documents", errNotAllowed},
      {t.path(), errProtected},  // it holds protected folders
      {dirName(t.path()) + "/elsewhere", errNotAllowed},
      {"/etc/passwd", errNotAllowed},
      {w.LocalAppData + "/NPKI", errProtected},
  };
  for (const Case& c : cases) EXPECT_EQ(c.contents ? g.CheckContents(c.path) : g.Check(c.path), c.want) << c.path;
  // Every root is marked: its own contents may go as a whole.
  EXPECT_EQ(g.CheckContents(env.Temp), allowed);
  EXPECT_EQ(g.CheckContents(w.LocalAppData), errProtected);  // it holds protected folders
}

TEST(WinGuard, AFolderLinkedOutOfTheFakeRootIsNoRoot) {
  TempDir outside, t;
  outside.dir("victim");
  t.dir("Users/tester/AppData/Local");
  ASSERT_EQ(::symlink(outside.path().c_str(), (t / "ProgramData").c_str()), 0);
  const Env env = WinEnv(t.path());
  const Guard g = NewGuard(env);
  EXPECT_EQ(g.Check(env.Win.ProgramData + "/victim"), errNotAllowed);
  EXPECT_EQ(g.Check(outside / "victim"), errNotAllowed);
  EXPECT_EQ(g.Check(env.Win.LocalAppData + "/Acme"), errors::Error{});
}

TEST(WinRules, NineRulesAndOnlyTheBinIsOffAndFirst) {
  const std::vector<Rule> rules = WinRules();
  std::vector<std::string> ids;
  for (const Rule& r : rules) {
    ids.push_back(r.ID);
    EXPECT_EQ(r.DefaultOn, r.ID != "trash") << r.ID;
    EXPECT_EQ(r.First, r.ID == "trash") << r.ID;
    EXPECT_TRUE(r.Scan) << r.ID;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"app-cache", "browser", "logs", "temp", "dev", "leftovers", "registry",
                                           "broken", "trash"}));
  EXPECT_EQ(rules[5].Action, Action::Trash);
  EXPECT_EQ(rules[6].Action, Action::Registry);
  EXPECT_EQ(rules[7].Action, Action::Trash);
  EXPECT_EQ(rules[8].Action, Action::Delete);
  EXPECT_EQ(rules[6].Icon, "key");
}

}  // namespace
}  // namespace sorvo::clean
