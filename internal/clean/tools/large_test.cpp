#include "internal/clean/tools/large.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "internal/clean/engine.h"
#include "internal/clean/test_support.h"
#include "tools/sized_file.h"

namespace sorvo::clean {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kDay = 86'400;
constexpr off_t kMiB = 1 << 20;

void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("fixture: " + what + ": " + std::strerror(errno));
}

// A file of `apparent` bytes of which `allocated` are on disk (the rest a
// hole), modified at `modified`.
std::string makeFile(const std::string& path, off_t apparent, off_t allocated, int64_t modified = kNow) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  must(demo::writeSized(path, apparent, allocated), path);
  const struct timespec times[2] = {{modified, 0}, {modified, 0}};
  must(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, path);
  return path;
}

std::string bigFile(const std::string& path, int64_t modified = kNow) {
  return makeFile(path, 600 * kMiB, 600 * kMiB, modified);
}

std::shared_ptr<Engine> engineFor(const std::string& home, OS os) {
  auto eng = NewFor(home, os);
  must(eng.has_value(), "engine");
  (*eng)->Env.Now = [] { return TimePoint(std::chrono::seconds(kNow)); };
  return *eng;
}

// The report's files as "group: path below home".
std::vector<std::string> listed(const LargeReport& r, const std::string& home) {
  std::vector<std::string> out;
  for (const LargeGroup& g : r.Groups)
    for (const LargeFile& f : g.Files) out.push_back(g.ID + ": " + f.Path.substr(home.size() + 1));
  return out;
}

const LargeFile* byName(const LargeReport& r, const std::string& name) {
  for (const LargeGroup& g : r.Groups)
    for (const LargeFile& f : g.Files)
      if (f.Name == name) return &f;
  return nullptr;
}

TEST(LargeRoots, EachSystemsFoldersResolvedOnceAndNeverTheHome) {
  testing::TempDir mac;
  for (const char* d : {"Downloads", "Desktop", "Documents", "Movies", "Videos", "Music"}) mac.dir(d);
  std::filesystem::create_directory_symlink(mac.path(), mac / "Pictures");
  LargeRoots m = engineFor(mac.path(), OS::Darwin)->largeRoots();
  EXPECT_EQ(m.downloads, mac / "Downloads");
  // No Videos on macOS; Pictures leads to the home itself.
  EXPECT_THAT(m.roots, ElementsAre(mac / "Downloads", mac / "Desktop", mac / "Documents", mac / "Movies",
                                   mac / "Music"));

  testing::TempDir lin;
  for (const char* d : {"Dl", "Desktop", "Documents", "Videos", "Work"}) lin.dir(d);
  std::filesystem::create_directory_symlink(lin / "Documents", lin / "Music");
  std::filesystem::create_directory_symlink("/usr", lin / "Pictures");
  lin.file(".config/user-dirs.dirs",
           "# written by xdg-user-dirs-update\n"
           "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n"
           "  XDG_DOCUMENTS_DIR=\"$HOME/Work\"  \n"
           "XDG_MUSIC_DIR=\"Music\"\n"
           "XDG_VIDEOS_DIR=\"$HOME/\"\n");
  LargeRoots l = engineFor(lin.path(), OS::Linux)->largeRoots();
  EXPECT_EQ(l.downloads, lin / "Dl");
  // Music is Documents; a relative or home value counts for nothing; under a
  // fake home a link out of it (Pictures) is not followed.
  EXPECT_THAT(l.roots, ElementsAre(lin / "Dl", lin / "Desktop", lin / "Work", lin / "Documents", lin / "Videos"));

  // A home given by a link is known by where it leads as well.
  testing::TempDir linked;
  std::filesystem::create_directory_symlink(mac.path(), linked / "home");
  EXPECT_THAT(engineFor(linked / "home", OS::Darwin)->largeRoots().roots,
              ElementsAre(mac / "Downloads", mac / "Desktop", mac / "Documents", mac / "Movies", mac / "Music"));

  testing::TempDir win;
  for (const char* d : {"Users/tester/Desktop", "Users/tester/Downloads", "Users/tester/Videos", "Users/tester/Movies"})
    win.dir(d);
  LargeRoots w = engineFor(win.path(), OS::Windows)->largeRoots();
  const std::string user = win / "Users/tester";
  EXPECT_EQ(w.downloads, user + "/Downloads");
  EXPECT_THAT(w.roots, ElementsAre(user + "/Downloads", user + "/Desktop", user + "/Movies", user + "/Videos"));
}

TEST(ScanLarge, ListsExactlyWhatTheRulesAllow) {
  testing::TempDir home;
  const std::string dl = home / "Downloads";
  makeFile(dl + "/thirty.dmg", kMiB, kMiB, kNow - 30 * kDay);
  makeFile(dl + "/twentynine.dmg", kMiB, kMiB, kNow - 29 * kDay + 1);
  makeFile(dl + "/Setup.EXE", 10, 10, kNow - 90 * kDay);
  makeFile(dl + "/old/nested.dmg", kMiB, kMiB, kNow - 90 * kDay);
  makeFile(dl + "/notes.txt", kMiB, kMiB, kNow - 90 * kDay);
  bigFile(dl + "/disk.iso", kNow - 40 * kDay);
  makeFile(home / "Documents/sparse.img", 600 * kMiB, 10 * kMiB);
  makeFile(home / "Documents/half.img", 600 * kMiB, 300 * kMiB);
  makeFile(home / "Documents/small.img", 499 * kMiB, 499 * kMiB);
  bigFile(home / "Movies/film.mov");
  bigFile(home / "Pictures/Lib.photoslibrary/originals/raw.heic");
  bigFile(home / "Documents/.cache/blob");
  bigFile(home / "Documents/.hidden.mov");
  bigFile(home / "Documents/proj/node_modules/pkg/big.bin");
  bigFile(home / "Desktop/App.APP/payload");
  bigFile(home / "Videos/not-on-mac.mov");
  bigFile(home / "top-level.mov");
  // A name that is not UTF-8 is listed by its bytes.
  bigFile(home / "Music/\xff\xfe.wav");
  // Special files and links are never listed, however large what they name.
  must(::mkfifo((home / "Documents/fifo").c_str(), 0644) == 0, "fifo");
  std::filesystem::create_symlink(home / "Movies/film.mov", home / "Desktop/link.mov");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{.sun_family = AF_UNIX, .sun_path = {}};
  const std::string sockPath = home / "Music/sock";
  std::strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);
  must(sock >= 0 && ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "socket");

  LargeReport r = engineFor(home.path(), OS::Darwin)->ScanLarge();
  ::close(sock);
  EXPECT_THAT(listed(r, home.path()),
              UnorderedElementsAre("installer: Downloads/disk.iso", "installer: Downloads/thirty.dmg",
                                   "installer: Downloads/Setup.EXE", "large: Documents/half.img",
                                   "large: Movies/film.mov", "large: Music/\xff\xfe.wav"));
  EXPECT_THAT(r.Folders, ElementsAre("~/Downloads", "~/Desktop", "~/Documents", "~/Movies", "~/Music", "~/Pictures"));
  const LargeFile* film = byName(r, "film.mov");
  ASSERT_NE(film, nullptr);
  EXPECT_EQ(film->Dir, "~/Movies");
  EXPECT_EQ(film->Modified, kNow);
  EXPECT_EQ(film->raw, 600 * kMiB);
  EXPECT_GE(film->Size, 600 * kMiB);
  EXPECT_EQ(r.Groups[0].ID, "installer");
  EXPECT_EQ(r.Groups[0].Files[0].Name, "disk.iso");  // largest first
  EXPECT_EQ(r.Groups[0].Files[0].ID, "installer/0");
  EXPECT_EQ(r.Total, r.Groups[0].Size + r.Groups[1].Size);
}

TEST(ScanLarge, KeepsThreeHundredPerGroupAndCountsTheRest) {
  testing::TempDir home;
  for (int i = 0; i < 305; ++i)
    makeFile(home / ("Downloads/setup" + std::to_string(i) + ".pkg"), (i + 1) * 4096, (i + 1) * 4096, 0);
  auto eng = engineFor(home.path(), OS::Darwin);
  LargeReport r = eng->ScanLarge();
  const LargeGroup& g = r.Groups[0];
  ASSERT_EQ(g.Files.size(), 300u);
  EXPECT_EQ(g.More, 5);
  int64_t sum = 0;
  for (const LargeFile& f : g.Files) sum += f.Size;
  EXPECT_EQ(g.Size, sum);
  EXPECT_EQ(g.Files.front().Name, "setup304.pkg");
  EXPECT_EQ(g.Files.back().ID, "installer/299");
  EXPECT_THAT(r.Groups[1].Files, IsEmpty());
  EXPECT_EQ(eng->ScanLarge().ID, r.ID + 1);
}

TEST(ScanLarge, WalksPastThePathLimitAndPassesOverUnreadableFolders) {
  testing::TempDir home;
  std::string deep = home / "Documents";
  std::filesystem::create_directories(deep);
  // Each folder is made relative to the one above, as the path soon passes
  // what the system takes in one call.
  int at = ::open(deep.c_str(), O_DIRECTORY | O_CLOEXEC);
  const std::string name(200, 'd');
  for (int i = 0; i < 25; ++i) {
    must(::mkdirat(at, name.c_str(), 0755) == 0, "deep");
    const int next = ::openat(at, name.c_str(), O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
    deep += "/" + name;
  }
  const int fd = ::openat(at, "deep.bin", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  must(fd >= 0 && demo::reserve(fd, 600 * kMiB), "deep file");
  ::close(fd);
  ::close(at);
  bigFile(home / "Documents/locked/inside.bin");
  bigFile(home / "Movies/film.mov");
  must(::chmod((home / "Documents/locked").c_str(), 0) == 0, "chmod");
  must(::chmod(home.path().c_str(), 0755) == 0, "chmod home");

  const std::string out = testing::inChild(
      [&] {
        std::string names;
        for (const LargeGroup& g : engineFor(home.path(), OS::Darwin)->ScanLarge().Groups)
          for (const LargeFile& f : g.Files) names += f.Name + " " + std::to_string(f.Path.size()) + "\n";
        return names;
      },
      true);
  ::chmod((home / "Documents/locked").c_str(), 0755);
  EXPECT_EQ(out, "deep.bin " + std::to_string(deep.size() + 9) + "\nfilm.mov " +
                     std::to_string(home.path().size() + 16) + "\n");
}

TEST(ScanLarge, OneBudgetOfEntriesServesEveryRoot) {
  testing::TempDir home;
  // Documents itself, its folder "a" and the files in it come to one entry
  // short of the budget; b.bin is the last entry examined, and the walk
  // stops before the next root.
  const std::string a = home.dir("Documents/a");
  const int at = ::open(a.c_str(), O_DIRECTORY | O_CLOEXEC);
  must(at >= 0, a);
  for (int64_t i = 0; i < kLargeBudget - 3; ++i) {
    const int fd = ::openat(at, ("f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    must(fd >= 0, "entry");
    ::close(fd);
  }
  ::close(at);
  bigFile(home / "Documents/b.bin");
  bigFile(home / "Movies/film.mov");
  LargeReport r = engineFor(home.path(), OS::Darwin)->ScanLarge();
  EXPECT_THAT(listed(r, home.path()), ElementsAre("large: Documents/b.bin"));
  EXPECT_THAT(r.Folders, ElementsAre("~/Documents", "~/Movies"));
}

class RemoveLarge : public ::testing::Test {
 protected:
  // A Linux fake home with one large file of each case in Documents.
  void SetUp() override {
    for (const char* name : {"keep.bin", "grown.bin", "linked.bin", "folder.bin", "moved.bin"})
      bigFile(home / (std::string("Documents/") + name));
    bigFile(home / "Documents/npki/cert.bin");
    bigFile(home / "Documents/sub/swapped.bin");
    eng = engineFor(home.path(), OS::Linux);
    report = eng->ScanLarge();
  }

  std::string id(const std::string& name) const { return byName(report, name)->ID; }

  testing::TempDir home;
  std::shared_ptr<Engine> eng;
  LargeReport report;
};

TEST_F(RemoveLarge, MovesToTheDesktopTrashAndRefusesWhatChanged) {
  const std::string docs = home / "Documents";
  makeFile(docs + "/grown.bin", 601 * kMiB, 0);
  std::filesystem::remove(docs + "/linked.bin");
  std::filesystem::create_symlink(docs + "/keep.bin", docs + "/linked.bin");
  std::filesystem::remove(docs + "/folder.bin");
  std::filesystem::create_directory(docs + "/folder.bin");
  std::filesystem::rename(docs + "/sub", docs + "/sub.old");
  std::filesystem::create_directory_symlink(docs + "/sub.old", docs + "/sub");

  const LargeResult res = eng->RemoveLarge(
      report, {id("keep.bin"), id("grown.bin"), id("linked.bin"), id("folder.bin"), id("cert.bin"),
               id("swapped.bin"), "large/999", "installer/0"});
  EXPECT_THAT(res.Trashed, ElementsAre("keep.bin"));
  EXPECT_EQ(res.Bytes, byName(report, "keep.bin")->Size);
  std::map<std::string, std::string> why;
  for (const Skip& s : res.Failed) why[s.Name] = s.Reason;
  EXPECT_EQ(why, (std::map<std::string, std::string>{{"grown.bin", "검사 후 변경됨"},
                                                     {"linked.bin", "검사 후 변경됨"},
                                                     {"folder.bin", "검사 후 변경됨"},
                                                     {"cert.bin", "보호된 위치"},
                                                     {"swapped.bin", "보호된 위치"}}));
  for (const char* stays : {"grown.bin", "linked.bin", "folder.bin", "npki/cert.bin", "sub.old/swapped.bin"})
    EXPECT_TRUE(testing::exists(docs + "/" + stays)) << stays;

  const std::string trash = home / ".local/share/Trash";
  EXPECT_FALSE(testing::exists(docs + "/keep.bin"));
  EXPECT_TRUE(testing::exists(trash + "/files/keep.bin"));
  const std::string info = testing::slurp(trash + "/info/keep.bin.trashinfo");
  EXPECT_THAT(info, ::testing::MatchesRegex("\\[Trash Info\\]\nPath=" + docs +
                                            "/keep\\.bin\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:"
                                            "[0-9]{2}\n"));
}

TEST_F(RemoveLarge, AReportBindsTheRemovalToItsOwnRoots) {
  LargeReport forged = report;
  LargeFile& f = forged.Groups[1].Files[0];
  const std::string outside = makeFile(home / "elsewhere/x.bin", 10, 10);
  f.raw = 10;
  for (const std::string& path : {outside, std::string("relative/x"), home / "Documents/../elsewhere/x.bin"}) {
    f.Path = path;
    EXPECT_TRUE(errors::Is(eng->checkLarge(forged, f), errNotAllowed)) << path;
  }
  f.Path = outside;
  EXPECT_THAT(eng->RemoveLarge(forged, {f.ID}).Trashed, IsEmpty());
  EXPECT_TRUE(testing::exists(outside));
}

TEST(RemoveLargeMac, GoesToTheFakeHomesTrash) {
  testing::TempDir home;
  makeFile(home / "Downloads/old.dmg", 4096, 4096, 0);
  auto eng = engineFor(home.path(), OS::Darwin);
  const LargeReport r = eng->ScanLarge();
  const LargeResult res = eng->RemoveLarge(r, {"installer/0"});
  EXPECT_THAT(res.Trashed, ElementsAre("old.dmg"));
  EXPECT_THAT(res.Failed, IsEmpty());
  EXPECT_TRUE(testing::exists(home / ".Trash/old.dmg"));
}

TEST(RemoveLargeMac, TwoRemovalsOfOneFileMoveItOnce) {
  testing::TempDir home;
  for (int i = 0; i < 8; ++i) makeFile(home / ("Downloads/old" + std::to_string(i) + ".dmg"), 4096, 4096, 0);
  auto eng = engineFor(home.path(), OS::Darwin);
  const LargeReport r = eng->ScanLarge();
  std::vector<std::string> ids;
  for (const LargeFile& f : r.Groups[0].Files) ids.push_back(f.ID);
  LargeResult first, second;
  {
    std::jthread a([&] { first = eng->RemoveLarge(r, ids); });
    std::jthread b([&] { second = eng->RemoveLarge(r, ids); });
  }
  EXPECT_EQ(first.Trashed.size() + second.Trashed.size(), 8u);
  EXPECT_EQ(first.Failed.size() + second.Failed.size(), 8u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / ".Trash"), {}), 8);
}

TEST(LargeNames, InstallerAndSkippedFolderTables) {
  for (const char* n : {"a.dmg", "b.PKG", "c.AppImage", "d.flatpakref", "e.msixbundle", "f.snap"})
    EXPECT_TRUE(hasInstallerExtension(n)) << n;
  for (const char* n : {"dmg", "a.dmg.txt", "a.zip", ""}) EXPECT_FALSE(hasInstallerExtension(n)) << n;
  for (const char* n : {".git", "X.app", "L.Photoslibrary", "p.xcodeproj", "NODE_MODULES", "$Recycle.Bin", "t.rtfd"})
    EXPECT_TRUE(isPassedOverFolder(n)) << n;
  for (const char* n : {"app", "node_modules2", "Movies", "x.apps"}) EXPECT_FALSE(isPassedOverFolder(n)) << n;
}

}  // namespace
}  // namespace sorvo::clean
