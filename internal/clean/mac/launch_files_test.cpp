#include "internal/clean/mac/launch_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "internal/clean/guard.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// An XML property list holding the given dictionary body.
std::string plistXML(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

std::string program(const std::string& p) { return "<key>Program</key><string>" + p + "</string>"; }

std::string arguments(std::initializer_list<std::string> args) {
  std::string out = "<key>ProgramArguments</key><array>";
  for (const std::string& a : args) out += "<string>" + a + "</string>";
  return out + "</array>";
}

TEST(ReadLaunch, JudgesWhetherTheProgramIsGone) {
  TempDir dir;
  const std::string bin = dir.file("bin/tool", "#!/bin/sh\n");
  const std::string gone = dir / "bin/gone";
  struct Case {
    const char* name;
    std::string body;
    bool broken;
    std::string program;
  } cases[] = {
      {"healthy", program(bin), false, bin},
      {"missing", program(gone), true, gone},
      {"argsMissing", arguments({gone, "--flag"}), true, gone},
      {"programWins", program(bin) + arguments({gone}), false, bin},
      {"inlineScript", arguments({"/bin/sh", "-c", "echo hi"}), false, "/bin/sh"},
      {"missingScript", arguments({"/bin/bash", gone + ".sh"}), true, gone + ".sh"},
      {"flagsSkipped", arguments({"/bin/bash", "-x", "--login", gone}), true, gone},
      {"presentScript", arguments({"/bin/sh", bin}), false, bin},
      {"relativeScript", arguments({"/bin/sh", "script.sh"}), false, "/bin/sh"},
      {"nonTextArgument",
       "<key>ProgramArguments</key><array><string>/bin/sh</string><integer>1</integer>"
       "<string>" +
           gone + "</string></array>",
       false, "/bin/sh"},
      {"removableVolume", program("/Volumes/Stick/tool"), false, "/Volumes/Stick/tool"},
      {"relativeProgram", program("tool"), false, "tool"},
      {"noProgram", "<key>RunAtLoad</key><true/>", false, ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(std::string("agents/") + c.name + ".plist", plistXML(c.body));
    auto e = readLaunch(path);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->broken, c.broken) << c.name;
    EXPECT_EQ(e->program, c.program) << c.name;
    EXPECT_EQ(e->label, c.name);
    EXPECT_FALSE(e->link || e->empty) << c.name;
    EXPECT_TRUE(e->conf) << c.name;
  }
}

TEST(ReadLaunch, LabelsLinksAndRefusals) {
  TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) { return dir.file("a/" + name, text); };
  auto labelled = readLaunch(write("file.plist", plistXML("<key>Label</key><string>com.foo.job</string>")));
  ASSERT_TRUE(labelled);
  EXPECT_EQ(labelled->label, "com.foo.job");

  auto empty = readLaunch(write("empty.plist", plistXML("")));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty);
  EXPECT_FALSE(empty->broken);

  fs::create_symlink(dir / "nowhere/job.plist", dir / "a/dangling.plist");
  auto dangling = readLaunch(dir / "a/dangling.plist");
  ASSERT_TRUE(dangling);
  EXPECT_TRUE(dangling->broken && dangling->link);
  EXPECT_EQ(dangling->program, dir / "nowhere/job.plist");
  EXPECT_FALSE(dangling->conf);

  fs::create_symlink(dir / "a/file.plist", dir / "a/alias.plist");
  auto alias = readLaunch(dir / "a/alias.plist");
  ASSERT_TRUE(alias);
  EXPECT_FALSE(alias->link);
  EXPECT_EQ(alias->label, "com.foo.job");

  EXPECT_FALSE(readLaunch(write("com.apple.job.plist", plistXML(program("/missing")))));
  EXPECT_FALSE(readLaunch(write("sneaky.plist", plistXML("<key>Label</key><string>com.apple.x</string>"))));
  EXPECT_FALSE(readLaunch(write("notes.txt", plistXML(program("/missing")))));
  EXPECT_FALSE(readLaunch(write("garbage.plist", "not a property list")));
  EXPECT_FALSE(readLaunch(write("array.plist", "<plist><array/></plist>")));
  EXPECT_FALSE(readLaunch(dir / "a/absent.plist"));
}

TEST(ReadLaunch, AProgramThatCannotBeLookedAtIsNotBroken) {
  TempDir dir;
  const std::string tool = dir.file("private/tool");
  const std::string plist = dir.file("agents/job.plist", plistXML(program(tool)));
  testing::giveToNobody(dir.path());
  ASSERT_EQ(::chmod((dir / "private").c_str(), 0), 0);
  std::string out = testing::inChild(
      [&] {
        auto e = readLaunch(plist);
        return e ? (e->broken ? "broken" : "healthy") : "none";
      },
      true);
  EXPECT_EQ(out, "healthy");
}

TEST(LaunchEntries, KeepsReadableEntriesInNameOrder) {
  TempDir dir;
  dir.file("agents/b.plist", plistXML(program("/missing")));
  dir.file("agents/a.plist", plistXML(""));
  dir.file("agents/c.txt", plistXML(""));
  dir.file("agents/com.apple.x.plist", plistXML(""));
  std::vector<std::string> labels;
  for (const launchEntry& e : launchEntries(dir / "agents")) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(launchEntries(dir / "missing").empty());
}

TEST(StartupDirs, FakeHomeHasNoSeparateGlobalFolder) {
  Env fake{.Home = "/h", .SysRoot = "/h"};
  auto dirs = startupDirs(fake);
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(dirs[0].kind, "agent");
  EXPECT_EQ(dirs[0].path, "/h/Library/LaunchAgents");
  EXPECT_FALSE(dirs[0].admin);
  EXPECT_EQ(dirs[1].kind, "daemon");
  EXPECT_EQ(dirs[1].path, "/h/Library/LaunchDaemons");
  EXPECT_TRUE(dirs[1].admin);

  Env real{.Home = "/Users/u", .SysRoot = "/"};
  dirs = startupDirs(real);
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[1].kind, "global");
  EXPECT_EQ(dirs[1].path, "/Library/LaunchAgents");
  EXPECT_TRUE(dirs[1].admin);
  EXPECT_EQ(dirs[2].path, "/Library/LaunchDaemons");
}

TEST(StartupDirOf, OnlyPropertyListsDirectlyInAStartupFolder) {
  TempDir home;
  home.dir("Library/LaunchAgents/sub");
  home.dir("Library/LaunchDaemons");
  fs::create_symlink(home / "Library/LaunchDaemons", home / "linked");
  Env env{.Home = home.path(), .SysRoot = home.path()};
  struct Case {
    std::string path;
    const char* kind;  // nullptr: not found
  } cases[] = {
      {home / "Library/LaunchAgents/x.plist", "agent"},
      {home / "Library/LaunchDaemons/x.plist", "daemon"},
      {home / "linked/x.plist", "daemon"},  // judged by where the folder really is
      {home / "Library/LaunchAgents/sub/x.plist", nullptr},
      {home / "Library/LaunchAgents/x.txt", nullptr},
      {home / "Library/LaunchAgents/../LaunchAgents/x.plist", nullptr},
      {"Library/LaunchAgents/x.plist", nullptr},
      {home / "Library/x.plist", nullptr},
      {home / "missing/x.plist", nullptr},
  };
  for (const auto& c : cases) {
    auto dir = startupDirOf(c.path, env);
    if (!c.kind) {
      EXPECT_FALSE(dir) << c.path;
      continue;
    }
    ASSERT_TRUE(dir) << c.path;
    EXPECT_EQ(dir->kind, c.kind) << c.path;
  }
}

TEST(CheckStartup, AcceptsOnlyEntriesThatAreStillBroken) {
  TempDir home;
  Env env{.Home = home.path(), .SysRoot = home.path()};
  const std::string broken = home.file("Library/LaunchDaemons/com.foo.d.plist", plistXML(program("/missing/d")));
  const std::string healthy = home.file("Library/LaunchAgents/ok.plist", plistXML(program("/bin/sh")));
  const std::string outside = home.file("Library/Caches/com.foo.plist", plistXML(program("/missing/d")));

  auto ok = checkStartup(env, broken);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->admin);
  EXPECT_EQ(ok->label, "com.foo.d");
  EXPECT_TRUE(errors::Is(checkStartup(env, healthy).error(), errChanged));
  EXPECT_TRUE(errors::Is(checkStartup(env, home / "Library/LaunchAgents/gone.plist").error(), errChanged));
  EXPECT_TRUE(errors::Is(checkStartup(env, outside).error(), errNotAllowed));
}

}  // namespace
}  // namespace sorvo::clean
