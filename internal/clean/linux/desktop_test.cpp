#include "internal/clean/linux/desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "internal/clean/linux/environment.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using testing::TempDir;

TEST(ParseDesktop, KeepsTheFirstValueOfEachKeyOfTheEntrySection) {
  desktopEntry e = parseDesktop(
      "# comment\n[Other]\nName=Wrong\n\n[Desktop Entry]\r\n  Name = Editor  \nName=Second\nName[ko]=편집기\n"
      "Exec=/usr/bin/edit %F\nno equals sign\n#Hidden=true\n[Desktop Action new]\nExec=/usr/bin/other\n"
      "[Desktop Entry]\nIcon=edit\n");
  EXPECT_TRUE(e.hasEntry);
  EXPECT_EQ(e.get("Name"), "Editor");
  EXPECT_EQ(e.get("Name[ko]"), "편집기");
  EXPECT_EQ(e.get("Exec"), "/usr/bin/edit %F");
  EXPECT_EQ(e.get("Icon"), "edit");  // a second entry section still counts
  EXPECT_EQ(e.keys.size(), 4u);
  EXPECT_EQ(e.displayName("/x/edit.desktop"), "편집기");
}

TEST(ParseDesktop, ValuesAreReadPastTheStringEscapes) {
  struct Case {
    std::string value, want;
  } cases[] = {
      {"Foo\\sBar", "Foo Bar"},
      {"\\sLead", " Lead"},  // the escape keeps a space the trimming would lose
      {"a\\nb\\tc\\rd", "a\nb\tc\rd"},
      {"C:\\\\s", "C:\\s"},
      {"A\\;B;", "A\\;B;"},  // a list's escape is the list's to read
      {"say \\\"hi\\\"", "say \\\"hi\\\""},
      {"tail\\", "tail\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseDesktop("[Desktop Entry]\nName=" + c.value + "\n").get("Name"), c.want) << c.value;
}

// Exec is a string first and a command line second: its escapes are read
// before its quoting, so a backslash or a quote inside a quoted argument
// takes two levels of escaping in the file.
TEST(ParseDesktop, TheExecProgramIsReadPastBothLevelsOfEscaping) {
  struct Case {
    std::string exec, program;
  } cases[] = {
      {"\"/opt/My\\sApp/run\" %U", "/opt/My App/run"},
      {"/opt/My\\sApp/run", "/opt/My"},  // an unquoted space still ends the program
      {"\"/opt/back\\\\\\\\slash/run\"", "/opt/back\\slash/run"},
      {"\"/opt/say \\\\\"hi\\\\\"/run\" --x", "/opt/say \"hi\"/run"},
      {"/opt/tab\\trun", "/opt/tab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(execProgram(parseDesktop("[Desktop Entry]\nExec=" + c.exec + "\n").get("Exec")), c.program) << c.exec;
}

TEST(ParseDesktop, WithoutAnEntrySectionNothingIsRead) {
  EXPECT_FALSE(parseDesktop("Name=Loose\nExec=/bin/x\n").hasEntry);
  EXPECT_FALSE(parseDesktop("[Desktop Action x]\nExec=/bin/x\n").hasEntry);
  EXPECT_FALSE(parseDesktop("").hasEntry);
  EXPECT_EQ(parseDesktop("[Desktop Entry]\n").displayName("/a/b/tool.desktop"), "tool");
}

TEST(ParseDesktop, AnOverlongLineEndsTheReadingButWhatCameBeforeStands) {
  const std::string limit(64 * 1024, 'a');
  struct Case {
    std::string name, text;
    std::map<std::string, std::string> keys;
  } cases[] = {
      {"a line over the limit stops the reading there",
       "[Desktop Entry]\nExec=/gone\nX=" + limit + "\nName=After\nHidden=true\n", {{"Exec", "/gone"}}},
      {"a line of exactly the limit is still read", "[Desktop Entry]\nExec=/gone\n" + limit.substr(2) + "=b\nName=After\n",
       {{"Exec", "/gone"}, {limit.substr(2), "b"}, {"Name", "After"}}},
      {"an overlong last line without a line feed", "[Desktop Entry]\nExec=/gone\nX=" + limit, {{"Exec", "/gone"}}},
  };
  for (const Case& c : cases) {
    desktopEntry e = parseDesktop(c.text);
    EXPECT_TRUE(e.hasEntry) << c.name;
    EXPECT_EQ(e.keys, c.keys) << c.name;
  }
  // A section header beyond the long line is never seen.
  EXPECT_FALSE(parseDesktop("Name=x\n" + limit + "b\n[Desktop Entry]\nExec=/x\n").hasEntry);
}

TEST(DesktopEntry, EnabledUnlessHiddenOrTurnedOffForGNOME) {
  struct Case {
    std::string text;
    bool on;
  } cases[] = {
      {"", true},
      {"Hidden=True\n", false},
      {"Hidden=false\n", true},
      {"X-GNOME-Autostart-enabled=FALSE\n", false},
      {"X-GNOME-Autostart-enabled=true\n", true},
      {"Hidden=yes\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDesktop("[Desktop Entry]\n" + c.text).enabled(), c.on) << c.text;
}

// As freedesktop.org desktop entries are read: the first desktop of
// XDG_CURRENT_DESKTOP that OnlyShowIn or NotShowIn names decides; none
// named, the entry is shown unless it has OnlyShowIn.
TEST(DesktopEntry, ShownInTheCurrentDesktopsByOnlyShowInAndNotShowIn) {
  using Desktops = std::vector<std::string>;
  struct Case {
    std::string keys;
    Desktops desktops;
    bool shown;
  } cases[] = {
      {"", {}, true},
      {"", {"GNOME"}, true},
      {"OnlyShowIn=GNOME;\n", {}, false},
      {"OnlyShowIn=GNOME;\n", {"KDE"}, false},
      {"OnlyShowIn=GNOME;\n", {"ubuntu", "GNOME"}, true},
      {"OnlyShowIn=GNOME;\n", {"gnome"}, false},
      {"OnlyShowIn=XFCE;GNOME\n", {"GNOME"}, true},
      {"NotShowIn=KDE;\n", {}, true},
      {"NotShowIn=KDE;\n", {"KDE"}, false},
      {"NotShowIn=KDE;\n", {"GNOME"}, true},
      {"OnlyShowIn=GNOME;\nNotShowIn=KDE;\n", {"KDE", "GNOME"}, false},
      {"OnlyShowIn=GNOME;\nNotShowIn=KDE;\n", {"X-Cinnamon", "GNOME", "KDE"}, true},
      {"OnlyShowIn=A\\;B;\n", {"A;B"}, true},
      {"OnlyShowIn=A\\;B;\n", {"A"}, false},
  };
  for (const Case& c : cases) {
    std::string desktops;
    for (const std::string& d : c.desktops) desktops += d + ":";
    EXPECT_EQ(parseDesktop("[Desktop Entry]\n" + c.keys).showIn(c.desktops), c.shown) << c.keys << desktops;
  }
}

TEST(SplitExec, QuotesAndEscapes) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a\tb  c ", {"a", "b", "c"}},
      {"\"/opt/My App/run\" %U", {"/opt/My App/run", "%U"}},
      {"a \"\" b", {"a", "", "b"}},
      {"x\\ y z", {"x y", "z"}},
      {"say \\\"hi\\\"", {"say", "\"hi\""}},
      {"tail\\", {"tail\\"}},
      {"\"open", {"open"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitExec(c.line), c.args) << c.line;
}

TEST(ExecProgram, FindsTheRealProgramOrNothingWhenItCannotBeJudged) {
  struct Case {
    std::string line, program;
  } cases[] = {
      {"/usr/bin/gedit %U", "/usr/bin/gedit"},
      {"env LANG=C /opt/app/run --flag", "/opt/app/run"},
      {"env -u FOO bar", "bar"},
      {"/usr/bin/env --chdir /tmp -i A=1 prog", "prog"},
      {"FOO=1 BAR=2 tool", "tool"},
      {"env -S x real", "real"},
      {"sh -c 'x'", ""},
      {"/bin/bash /home/u/script.sh", ""},
      {"python3 -m thing", ""},
      {"\"/opt/My App/run\" %U", "/opt/My App/run"},
      {"%k/run", ""},
      {"$HOME/bin/tool", ""},
      {"`which tool`", ""},
      {"env", ""},
      {"PATH=/x:/y tool", "tool"},
      {"env LD_LIBRARY_PATH=/opt/app/lib /opt/app/bin/app --x", "/opt/app/bin/app"},
      {"/opt/a=b/run", "/opt/a=b/run"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(execProgram(c.line), c.program) << c.line;
}

class ProgramExists : public ::testing::Test {
 protected:
  TempDir t;
  Env env = LinuxEnv(t.path());
};

TEST_F(ProgramExists, AbsoluteNamesLieUnderTheFakeRoot) {
  t.file("usr/bin/foo");
  t.file("opt/app/run");
  t.file(".local/bin/mine");
  EXPECT_TRUE(env.programExists("/usr/bin/foo"));
  EXPECT_TRUE(env.programExists("/opt/app/../app/run"));
  EXPECT_FALSE(env.programExists("/usr/bin/bar"));
  EXPECT_TRUE(env.programExists(t / ".local/bin/mine")) << "a path inside the home is not re-rooted";
  EXPECT_FALSE(env.programExists(t / ".local/bin/gone"));
  EXPECT_TRUE(env.programExists("~/.local/bin/mine"));
  EXPECT_FALSE(env.programExists("~/.local/bin/gone"));
  EXPECT_TRUE(env.programExists("relative/path")) << "cannot be judged";
  EXPECT_TRUE(env.programExists(std::string("/usr/bin/ba\0r", 13))) << "cannot be looked up as written";
}

TEST_F(ProgramExists, BareNamesNeedTwoProgramFoldersToBeMissing) {
  EXPECT_TRUE(env.programExists("nothing")) << "no program folder at all";
  t.file("usr/bin/foo");
  EXPECT_TRUE(env.programExists("nothing")) << "one program folder";
  t.dir("bin");
  EXPECT_FALSE(env.programExists("nothing"));
  EXPECT_TRUE(env.programExists("foo"));
  ASSERT_EQ(::symlink("/nowhere", (t / "bin/dangling").c_str()), 0);
  EXPECT_FALSE(env.programExists("dangling")) << "a link to nothing is no program";
}

TEST_F(ProgramExists, BrokenOnlyForApplicationsWhoseProgramIsGone) {
  t.file("usr/bin/present");
  t.dir("bin");
  struct Case {
    std::string text;
    bool broken;
    std::string missing;
  } cases[] = {
      {"Exec=/usr/bin/present %U\n", false, ""},
      {"Exec=/usr/bin/gone %U\n", true, "/usr/bin/gone"},
      {"Type=Application\nExec=gone-tool\n", true, "gone-tool"},
      {"TryExec=/opt/missing\nExec=/usr/bin/present\n", true, "/opt/missing"},
      {"TryExec=$TOOL\nExec=/usr/bin/present\n", false, ""},
      {"Type=Link\nExec=/usr/bin/gone\n", false, ""},
      {"Type=Directory\nTryExec=/usr/bin/gone\n", false, ""},
      {"Exec=sh -c 'rm -rf ~'\n", false, ""},
      {"Exec=env -S /usr/bin/gone\n", false, ""},
      {"Exec=flatpak run %u\n", true, "flatpak"},
      {"Name=No program\n", false, ""},
  };
  for (const Case& c : cases) {
    desktopEntry e = parseDesktop("[Desktop Entry]\n" + c.text);
    EXPECT_EQ(e.brokenIn(env), c.broken) << c.text;
    EXPECT_EQ(e.missingProg, c.missing) << c.text;
  }
}

TEST(DesktopFiles, RegularFilesAndLinksSorted) {
  TempDir t;
  t.file("apps/b.desktop");
  t.file("apps/a.desktop");
  t.file("apps/notes.txt");
  t.dir("apps/folder.desktop");
  ASSERT_EQ(::symlink((t / "apps/a.desktop").c_str(), (t / "apps/c.desktop").c_str()), 0);
  EXPECT_EQ(desktopFiles(t / "apps"),
            (std::vector<std::string>{t / "apps/a.desktop", t / "apps/b.desktop", t / "apps/c.desktop"}));
  EXPECT_TRUE(desktopFiles(t / "missing").empty());
}

TEST(ReadDesktop, OnlySmallRegularFiles) {
  TempDir t;
  const std::string ok = t.file("ok.desktop", "[Desktop Entry]\nName=Ok\n");
  EXPECT_EQ(readDesktop(ok).get("Name"), "Ok");
  ASSERT_EQ(::symlink(ok.c_str(), (t / "link.desktop").c_str()), 0);
  EXPECT_EQ(readDesktop(t / "link.desktop").get("Name"), "Ok");

  std::string big = "[Desktop Entry]\nName=Big\n";
  while (big.size() < kDesktopFileLimit) big += "#\n";
  big.resize(kDesktopFileLimit);
  EXPECT_TRUE(readDesktop(t.file("edge.desktop", big)).hasEntry);
  EXPECT_FALSE(readDesktop(t.file("big.desktop", big + "\n")).hasEntry);

  ASSERT_EQ(::mkfifo((t / "pipe.desktop").c_str(), 0600), 0);
  EXPECT_FALSE(readDesktop(t / "pipe.desktop").hasEntry) << "a pipe is never waited on";
  EXPECT_FALSE(readDesktop(t / "missing.desktop").hasEntry);
}

TEST(SetDesktopKeys, RewritesAddsAndLeavesTheRestAlone) {
  const std::map<std::string, std::string> set{{"Hidden", "true"}, {"A-Key", "1"}};
  const std::map<std::string, std::string> replace{{"X-GNOME-Autostart-enabled", "false"}};
  struct Case {
    std::string in, out;
  } cases[] = {
      {"[Desktop Entry]\nName=App\nHidden = false\nX-GNOME-Autostart-enabled=true\n\n[Desktop Action x]\nHidden=no\n",
       "[Desktop Entry]\nName=App\nHidden=true\nX-GNOME-Autostart-enabled=false\nA-Key=1\n\n[Desktop Action x]\n"
       "Hidden=no\n"},
      {"[Desktop Entry]\r\nName=App\r\nExec=x\r\n", "[Desktop Entry]\nName=App\nExec=x\nA-Key=1\nHidden=true\n"},
      {"Name=Loose", "[Desktop Entry]\nA-Key=1\nHidden=true\nName=Loose\n"},
      {"", "[Desktop Entry]\nA-Key=1\nHidden=true\n"},
      {"# head\n[Desktop Entry]\n\n\n", "# head\n[Desktop Entry]\nA-Key=1\nHidden=true\n\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(setDesktopKeys(c.in, set, replace), c.out) << c.in;
}

}  // namespace
}  // namespace sorvo::clean
