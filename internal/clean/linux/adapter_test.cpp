#include "internal/clean/linux/adapter.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "internal/clean/linux/environment.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/test_support.h"

namespace sorvo::clean {
namespace {

using testing::exists;
using testing::slurp;
using testing::TempDir;

HeldPath held(const std::string& path) { return HeldPath::resolve(path).value(); }

// Trash dates are local time; the tests fix the zone so they can say which.
class XdgTrash : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    oldTZ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (oldTZ)
      ::setenv("TZ", oldTZ->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  std::optional<std::string> oldTZ;
  TempDir t;
  const std::string trash = t / ".local/share/Trash";
  // 2026-03-05 14:15:02 UTC.
  const TimePoint moment = std::chrono::system_clock::from_time_t(1772720102);
};

TEST_F(XdgTrash, MovesTheFileAndWritesItsInfo) {
  const std::string file = t.file("My Notes/notes 100%.txt", "hello");
  ASSERT_FALSE(xdgTrash(trash, held(file), moment));
  EXPECT_FALSE(exists(file));
  EXPECT_EQ(slurp(trash + "/files/notes 100%.txt"), "hello");
  EXPECT_EQ(slurp(trash + "/info/notes 100%.txt.trashinfo"),
            "[Trash Info]\nPath=" + t.path() + "/My%20Notes/notes%20100%25.txt\nDeletionDate=2026-03-05T14:15:02\n");
  struct stat st {};
  ASSERT_EQ(::stat((trash + "/info/notes 100%.txt.trashinfo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((trash + "/files").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(XdgTrash, EquallyNamedFilesTakeNumberedNames) {
  for (const char* name : {"notes.txt", "README", "archive.tar.gz"}) {
    ASSERT_FALSE(xdgTrash(trash, held(t.file(std::string("a/") + name)), moment));
    ASSERT_FALSE(xdgTrash(trash, held(t.file(std::string("b/") + name)), moment));
  }
  // A file left in files/ by another tool, without an info file.
  t.file(".local/share/Trash/files/report.pdf");
  ASSERT_FALSE(xdgTrash(trash, held(t.file("report.pdf")), moment));
  EXPECT_EQ(*listNames(trash + "/files"),
            (std::vector<std::string>{"README", "README.2", "archive.tar.2.gz", "archive.tar.gz", "notes.2.txt",
                                      "notes.txt", "report.2.pdf", "report.pdf"}));
  EXPECT_FALSE(exists(trash + "/info/report.pdf.trashinfo")) << "the other tool's file got no info of ours";
  EXPECT_TRUE(exists(trash + "/info/report.2.pdf.trashinfo"));
  EXPECT_NE(slurp(trash + "/info/notes.2.txt.trashinfo").find("Path=" + t.path() + "/b/notes.txt\n"),
            std::string::npos);
}

TEST_F(XdgTrash, AFailedMoveLeavesNoInfoFile) {
  errors::Error err = xdgTrash(trash, held(t / "missing.txt"), moment);
  EXPECT_TRUE(errors::Is(err, errTrash)) << err.message();
  EXPECT_TRUE(listNames(trash + "/info")->empty());

  t.file("blocked", "a file where the trash folder should be");
  const std::string file = t.file("keep.txt");
  EXPECT_TRUE(errors::Is(xdgTrash(t / "blocked", held(file), moment), errTrash));
  EXPECT_TRUE(exists(file));
}

// A file system holds names of up to 255 bytes, and the info file adds
// ".trashinfo" to the name in files/.
TEST_F(XdgTrash, ANameTooLongForItsInfoFileIsShortenedInFiles) {
  const std::string hangul = "가";  // three bytes, so that a cut may fall inside a character
  struct Case {
    const char* what;
    std::string name;
    std::string ext;  // what the name in files/ ends with
  } cases[] = {
      {"plain name with an extension", std::string(250, 'n') + ".txt", ".txt"},
      {"multibyte name", [&] { std::string n; while (n.size() < 248) n += hangul; return n + ".md"; }(), ".md"},
      {"bytes that are no UTF-8", std::string(250, '\x80') + ".bin", ".bin"},
      {"extension too long to keep", "a." + std::string(252, 'e'), ""},
      {"hidden file", "." + std::string(254, 'h'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* dir : {"a", "b"}) {
      // Each file holds its own path, which its info file must name.
      const std::string file = t / (std::string(dir) + "/" + c.name);
      t.file(std::string(dir) + "/" + c.name, file);
      ASSERT_FALSE(xdgTrash(trash, held(file), moment));
      EXPECT_FALSE(exists(file));
    }
    size_t taken = 0;
    const std::vector<std::string> names = *listNames(trash + "/files");
    for (const std::string& name : names) {
      if (!name.starts_with(c.name.substr(0, 3)) || !name.ends_with(c.ext)) continue;
      ++taken;
      SCOPED_TRACE(name);
      EXPECT_LE(name.size() + std::string_view(".trashinfo").size(), 255u);
      EXPECT_EQ(slurp(trash + "/info/" + name + ".trashinfo"), trashInfo(slurp(trash + "/files/" + name), moment));
      if (name.starts_with(hangul)) {
        const std::string stem = name.substr(0, name.rfind(".md"));
        EXPECT_EQ(stem.size() % 3, name.ends_with(".2.md") ? 2u : 0u) << "cut inside a character";
      }
    }
    EXPECT_EQ(taken, 2u);
  }
}

TEST_F(XdgTrash, AFolderOnTheWaySwappedForALinkFailsTheMove) {
  // The trash's links are resolved first, as the system does when it
  // starts; then ~/.local/share, or the home itself, becomes a link
  // elsewhere.
  TempDir elsewhere;
  elsewhere.dir(".local/share");
  for (const char* swapped : {"/.local/share", ""}) {
    SCOPED_TRACE(swapped);
    TempDir parent;
    parent.dir("home/.local/share");
    const std::string fixed = resolvedAhead(parent / "home/.local/share/Trash");
    const HeldPath file = held(parent.file("report.pdf"));
    const std::string link = parent / "home" + swapped;
    ASSERT_EQ(::rename(link.c_str(), (parent / "moved").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere.path() + swapped).c_str(), link.c_str()), 0);
    EXPECT_TRUE(errors::Is(xdgTrash(fixed, file, moment), errTrash));
    EXPECT_TRUE(exists(parent / "report.pdf"));
    EXPECT_FALSE(exists(elsewhere / ".local/share/Trash")) << "the move followed the link";
  }

  // A data folder that already was a link when the system started (moved
  // to another disk, say) is where the user's trash lives.
  TempDir parent;
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), parent.dir("home/.local").append("/share").c_str()), 0);
  ASSERT_FALSE(xdgTrash(resolvedAhead(parent / "home/.local/share/Trash"), held(parent.file("notes.txt")), moment));
  EXPECT_TRUE(exists(elsewhere / "Trash/files/notes.txt"));
}

// The freedesktop.org trash (version 1.0) keeps a cache of the space on
// disk of each trashed folder, "size mtime name" a line, the mtime being that
// of the folder's info file and the name percent-encoded.
TEST_F(XdgTrash, ATrashedFolderGetsItsLineInTheDirectorySizeCache) {
  t.file(".local/share/Trash/directorysizes", "4096 1700000000 Old%20Photos\n16384 1700000001 Kept\n");
  const std::string dir = t.dir("Old Photos");
  t.file("Old Photos/a.jpg", std::string(10000, 'a'));
  t.file("Old Photos/raw/b.raw", std::string(70000, 'b'));
  ASSERT_EQ(::link((dir + "/a.jpg").c_str(), (dir + "/raw/a-again.jpg").c_str()), 0);
  ::symlink("/nowhere", (dir + "/raw/link").c_str());
  const std::string du = [&] {
    std::string out;
    FILE* p = ::popen(("du -B1 -s '" + dir + "'").c_str(), "r");
    for (int c; p && (c = std::fgetc(p)) != EOF;) out += static_cast<char>(c);
    if (p) ::pclose(p);
    return out.substr(0, out.find('\t'));
  }();
  ASSERT_FALSE(du.empty());
  ASSERT_FALSE(xdgTrash(trash, held(dir), moment));
  ASSERT_FALSE(xdgTrash(trash, held(t.file("loose.txt")), moment));

  struct stat info {};
  ASSERT_EQ(::stat((trash + "/info/Old Photos.trashinfo").c_str(), &info), 0);
  EXPECT_EQ(slurp(trash + "/directorysizes"),
            "16384 1700000001 Kept\n" + du + " " + std::to_string(info.st_mtime) + " Old%20Photos\n")
      << "the stale line of the name is replaced, the other kept, a file gets none";
  EXPECT_EQ(*listNames(trash), (std::vector<std::string>{"directorysizes", "files", "info"}))
      << "no temporary file is left";
}

TEST_F(XdgTrash, ConcurrentMoversOfOneNameNeverCollide) {
  constexpr int kMovers = 8;
  std::vector<std::string> files;
  for (int i = 0; i < kMovers; ++i) files.push_back(t.file("src" + std::to_string(i) + "/same.log", std::to_string(i)));
  std::vector<errors::Error> errs(kMovers);
  {
    std::vector<std::jthread> movers;
    for (int i = 0; i < kMovers; ++i) movers.emplace_back([&, i] { errs[i] = xdgTrash(trash, held(files[i]), moment); });
  }
  for (const errors::Error& e : errs) EXPECT_FALSE(e) << e.message();
  std::set<std::string> contents;
  const std::vector<std::string> names = *listNames(trash + "/files");
  for (const std::string& name : names) contents.insert(slurp(trash + "/files/" + name));
  EXPECT_EQ(contents.size(), static_cast<size_t>(kMovers));
  EXPECT_EQ(listNames(trash + "/info")->size(), static_cast<size_t>(kMovers));
}

// The trash at the top of a mount, with a folder standing in for the top.
TEST(TopdirTrash, TheStickyTrashOrTheUsersOwnAndNeverALink) {
  const uid_t me = ::geteuid();
  const std::string id = std::to_string(me);
  auto trashOf = [&](const std::string& top) -> std::string {
    auto folders = topdirTrash(*HeldDir::open(top).value(), me);
    return folders ? folders->files->path() + " " + folders->info->path() : "error: " + folders.error().message();
  };
  struct stat st {};

  TempDir plain;
  EXPECT_EQ(trashOf(plain.path()), plain / (".Trash-" + id + "/files") + " " + plain / (".Trash-" + id + "/info"));
  ASSERT_EQ(::stat((plain / (".Trash-" + id)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  TempDir sticky;
  ASSERT_EQ(::chmod(sticky.dir(".Trash").c_str(), 01777), 0);
  EXPECT_EQ(trashOf(sticky.path()), sticky / (".Trash/" + id + "/files") + " " + sticky / (".Trash/" + id + "/info"));

  // Without the sticky bit anyone may replace a user's folder in .Trash.
  TempDir loose;
  ASSERT_EQ(::chmod(loose.dir(".Trash").c_str(), 0777), 0);
  EXPECT_EQ(trashOf(loose.path()), loose / (".Trash-" + id + "/files") + " " + loose / (".Trash-" + id + "/info"));

  // Links planted where the folders go lead nowhere: the user's folder in
  // the shared trash is passed over, the user's own trash refused.
  TempDir planted, elsewhere;
  ASSERT_EQ(::chmod(planted.dir(".Trash").c_str(), 01777), 0);
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (planted / (".Trash/" + id)).c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (planted / (".Trash-" + id)).c_str()), 0);
  EXPECT_TRUE(trashOf(planted.path()).starts_with("error: ")) << trashOf(planted.path());
  EXPECT_TRUE(listNames(elsewhere.path())->empty());
}

TEST(TopdirTrash, AMountWithoutRoomForATrashIsAnError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user than the top folder's";
  TempDir t;
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  // Another user's top folder: nobody can make a trash in it.
  const std::string out = testing::inChild(
      [&] {
        auto folders = topdirTrash(*HeldDir::open(t.path()).value(), ::geteuid());
        return folders ? std::string("made") : folders.error().message();
      },
      true);
  EXPECT_NE(out, "made");
  EXPECT_TRUE(listNames(t.path())->empty());
}

TEST(MountTrash, AFileOnAnotherFileSystemGoesToThatMountsTrash) {
  // /dev/shm is a file system of its own on most machines.
  struct stat shm {}, tmp {};
  TempDir home;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(home.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      mountTop("/dev/shm") != "/dev/shm")
    GTEST_SKIP() << "/dev/shm is no mount of its own here";
  const std::string trash = "/dev/shm/.Trash-" + std::to_string(::geteuid());
  const bool hadTrash = exists(trash);
  std::string dir = "/dev/shm/sorvo-test-XXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string name = baseName(dir) + ".txt";
  std::ofstream(dir + "/" + name) << "on shm";
  const TimePoint moment = std::chrono::system_clock::now();

  const errors::Error err = mountTrash(home / ".local/share/Trash", held(dir + "/" + name), ::geteuid(), moment);
  const std::string moved = slurp(trash + "/files/" + name), info = slurp(trash + "/info/" + name + ".trashinfo");
  ::unlink((trash + "/files/" + name).c_str());
  ::unlink((trash + "/info/" + name + ".trashinfo").c_str());
  ::rmdir(dir.c_str());
  if (!hadTrash) std::filesystem::remove_all(trash);

  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(moved, "on shm");
  EXPECT_EQ(info, trashInfo(baseName(dir) + "/" + name, moment)) << "named relative to the top of its mount";
  EXPECT_FALSE(exists(home / ".local/share/Trash/files/" + name));

  // A file of the home's own file system goes to the home's trash.
  const std::string local = home.file("notes.txt");
  ASSERT_FALSE(mountTrash(home / ".local/share/Trash", held(local), ::geteuid(), moment));
  EXPECT_TRUE(exists(home / ".local/share/Trash/files/notes.txt"));
}

TEST(RunningNames, CommAndExecutableOfEachProcess) {
  TempDir t;
  t.file("proc/1/comm", "systemd\n");
  ASSERT_EQ(::symlink("/usr/lib/systemd/systemd", (t / "proc/1/exe").c_str()), 0);
  t.file("proc/42/comm", "Web Content\n");
  ASSERT_EQ(::symlink("/usr/lib/firefox/firefox (deleted)", (t / "proc/42/exe").c_str()), 0);
  t.file("proc/self/comm", "sorvo\n");
  t.file("proc/77/status", "no comm, no exe");
  t.file("proc/cpuinfo", "x");
  std::vector<std::string> names = runningNames(t / "proc");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Web Content", "firefox", "systemd", "systemd"}));
  EXPECT_TRUE(runningNames(t / "none").empty());

  Env env = LinuxEnv(t.path());
  linuxSys sys(env);
  EXPECT_EQ(sys.Running().Uses("firefox"), "firefox");
  EXPECT_EQ(sys.Running().Uses("thunderbird"), "");
}

TEST(LinuxInstalled, DesktopEntriesProgramFoldersAndFlatpaks) {
  TempDir t;
  t.file("usr/bin/gimp");
  t.file("usr/bin/spotify-client");
  t.dir("bin");
  t.file("usr/share/applications/org.gimp.GIMP.desktop", "[Desktop Entry]\nName=GNU Image\nExec=gimp %U\n");
  t.file("usr/share/applications/firefox.desktop", "[Desktop Entry]\nName=Firefox Web\nIcon=/abs/icon.png\n");
  t.file(".local/share/applications/ghostwriter.desktop",
         "[Desktop Entry]\nName=Ghost Writer\nStartupWMClass=GhostWin\nExec=/opt/ghostwriter/run\n");
  t.file("usr/share/applications/com.spotify.Client.desktop",
         "[Desktop Entry]\nName=Spotify Music\nStartupWMClass=spotifywin\nExec=spotify-client\n");
  t.dir("opt/zoom");
  t.dir("var/lib/flatpak/app/org.telegram.desktop");
  t.dir(".local/share/flatpak/app/md.obsidian.Obsidian");
  clean::Installed idx = linuxInstalled(LinuxEnv(t.path()));
  EXPECT_TRUE(idx.UsesID("org.gimp.GIMP"));
  EXPECT_TRUE(idx.UsesName("firefox"));
  EXPECT_TRUE(idx.UsesName("spotifywin"));
  EXPECT_TRUE(idx.UsesName("zoom"));
  EXPECT_TRUE(idx.UsesName("Sorvo"));
  EXPECT_TRUE(idx.UsesID("org.telegram.desktop"));
  EXPECT_TRUE(idx.UsesID("md.obsidian.Obsidian"));
  EXPECT_FALSE(idx.UsesName("ghostwriter")) << "its program is missing";
  EXPECT_FALSE(idx.UsesName("GhostWin"));
}

TEST(LinuxSys, FullDiskAccessAndTheDesktopTrash) {
  TempDir t;
  linuxSys sys(LinuxEnv(t.path()));
  EXPECT_TRUE(sys.FullDiskAccess());
  const std::string file = t.file("Desktop/old.txt");
  ASSERT_FALSE(sys.Trash(file));
  EXPECT_TRUE(exists(t / ".local/share/Trash/files/old.txt"));
  EXPECT_TRUE(exists(t / ".local/share/Trash/info/old.txt.trashinfo"));
}

}  // namespace
}  // namespace sorvo::clean
