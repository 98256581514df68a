#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "internal/clean/engine.h"
#include "internal/clean/fake_system.h"
#include "internal/clean/scan_items.h"
#include "internal/clean/fs/test_support.h"
#include "internal/clean/fs/measure.h"
#include "internal/clean/test_support.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {
namespace {

using namespace std::chrono_literals;
using fstest::exists;
using testing::TempDir;
namespace fs = std::filesystem;

// Sets the modification time of path (not following a link) to now - age.
void age(const std::string& path, std::chrono::seconds by, TimePoint now) {
  auto t = std::chrono::duration_cast<std::chrono::seconds>((now - by).time_since_epoch()).count();
  timespec ts[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// An engine over a fake macOS home with a fixed clock, the in-memory system
// and the "trash" rule cleaned first.
class CleanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("ko");
    auto env = DefaultEnv(home.path());
    ASSERT_TRUE(env);
    env->Now = [this] { return now; };
    sys = std::make_shared<FakeSystem>();
    sys->Home = home.path();
    eng = NewWith(sys, {Rule{.ID = "trash", .First = true}, Rule{.ID = "logs"}, Rule{.ID = "tmp"}}, *env);
  }

  // A category of one rule with items built from (name, targets).
  static Category category(std::string id, Action action, std::vector<Item> items) {
    for (size_t i = 0; i < items.size(); ++i) items[i].ID = id + "/" + std::to_string(i);
    return Category{.ID = id, .Name = id, .Action = std::move(action), .Items = std::move(items)};
  }
  static Target whole(std::string path, int64_t size = 0) { return Target{.Path = std::move(path), .Size = size}; }

  Result clean(const Report& rep, const std::vector<std::string>& ids) {
    progress.clear();
    return eng->Clean(rep, ids, [this](int d, int t, const std::string& l) { progress.push_back({d, t, l}); });
  }

  TempDir home;
  TimePoint now = std::chrono::system_clock::now();
  std::shared_ptr<FakeSystem> sys;
  std::shared_ptr<Engine> eng;
  std::vector<Progress> progress;
};

TEST_F(CleanTest, EmptySelectionDoesNothing) {
  std::string f = home.file("Library/Logs/a.log", "data");
  Report rep{.ID = 1, .Categories = {category("logs", Action::Delete, {Item{.Name = "a", .Paths = {whole(f)}}})}};
  Result res = clean(rep, {});
  EXPECT_EQ(res.Deleted + res.Trashed, 0);
  EXPECT_TRUE(res.Cats.empty());
  EXPECT_TRUE(res.Skipped.empty());
  EXPECT_EQ(progress, (std::vector<Progress>{{0, 0, "완료"}}));
  EXPECT_TRUE(exists(f));
}

TEST_F(CleanTest, LockedAndUnknownIDsAreIgnored) {
  std::string kept = home.file("Library/Logs/locked.log");
  std::string gone = home.file("Library/Logs/gone.log");
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete,
                                     {Item{.Name = "locked", .Locked = true, .Paths = {whole(kept)}},
                                      Item{.Name = "gone", .Paths = {whole(gone)}}})}};
  Result res = clean(rep, {"logs/0", "logs/1", "logs/9", "nope/0"});
  EXPECT_TRUE(exists(kept));
  EXPECT_FALSE(exists(gone));
  ASSERT_EQ(res.Cats.size(), 1u);
  EXPECT_EQ(res.Cats[0].Items, 1);
  EXPECT_GT(res.Deleted, 0);
  EXPECT_EQ(progress.front(), (Progress{0, 1, "gone"}));
  EXPECT_EQ(progress.back(), (Progress{1, 1, "완료"}));
}

TEST_F(CleanTest, FirstCategoryIsCleanedFirstAndResultKeepsReportOrder) {
  std::string log = home.file("Library/Logs/x.log");
  home.dir(".Trash");
  std::string junk = home.file(".Trash/old.txt");
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete, {Item{.Name = "log", .Paths = {whole(log)}}}),
                            category("trash", Action::Delete,
                                     {Item{.Name = "trash", .Paths = {Target{.Path = home / ".Trash",
                                                                             .Mode = ModeContents}}}})}};
  Result res = clean(rep, {"logs/0", "trash/0"});
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[0].Label, "trash");
  EXPECT_EQ(progress[1].Label, "log");
  ASSERT_EQ(res.Cats.size(), 2u);
  EXPECT_EQ(res.Cats[0].CatID, "logs");
  EXPECT_EQ(res.Cats[1].CatID, "trash");
  EXPECT_FALSE(exists(junk));
  EXPECT_TRUE(exists(home / ".Trash"));  // emptied in place
  EXPECT_FALSE(exists(log));
}

TEST_F(CleanTest, OlderThanJudgesTheNewestEntryInside) {
  std::string tmp = home.dir("tmp");
  std::string oldDir = home.dir("tmp/old"), newDir = home.dir("tmp/recent");
  std::string oldFile = home.file("tmp/old/f"), newFile = home.file("tmp/recent/f");
  std::string looseOld = home.file("tmp/loose-old");
  age(oldFile, 73h, now);
  age(oldDir, 80h, now);
  age(newFile, 71h, now);  // the folder itself is old, its content is not
  age(newDir, 80h, now);
  age(looseOld, 73h, now);
  Report rep{.ID = 1,
             .Categories = {category("tmp", Action::Delete,
                                     {Item{.Name = "tmp", .Paths = {Target{.Path = tmp, .Mode = ModeContents,
                                                                           .OlderThan = 72h}}}})}};
  Result res = clean(rep, {"tmp/0"});
  EXPECT_FALSE(exists(oldDir));
  EXPECT_FALSE(exists(looseOld));
  EXPECT_TRUE(exists(newFile));
  EXPECT_TRUE(res.Skipped.empty());
  EXPECT_GT(res.Deleted, 0);
}

TEST_F(CleanTest, TargetsThatChangedAfterTheScanAreSkipped) {
  // A dangling link that now resolves, one replaced by a file, and a
  // contents target whose folder became a file.
  std::string dest = home.file("Library/Caches/dest");
  std::string repaired = home / "Library/Caches/repaired";
  fs::create_symlink(dest, repaired);
  std::string replaced = home.file("Library/Caches/replaced");
  std::string nowFile = home.file("Library/Caches/was-folder");
  Report rep{.ID = 1,
             .Categories = {category(
                 "logs", Action::Delete,
                 {Item{.Name = "a", .Paths = {Target{.Path = repaired, .BrokenLink = true}}},
                  Item{.Name = "b", .Paths = {Target{.Path = replaced, .BrokenLink = true}}},
                  Item{.Name = "c", .Paths = {Target{.Path = nowFile, .Mode = ModeContents}}},
                  Item{.Name = "d", .Paths = {Target{.Path = dest, .check = [] { return errChanged; }}}}})}};
  Result res = clean(rep, {"logs/0", "logs/1", "logs/2", "logs/3"});
  ASSERT_EQ(res.Skipped.size(), 4u);
  for (const Skip& s : res.Skipped) EXPECT_EQ(s.Reason, "검사 후 변경됨") << s.Name;
  for (const std::string& p : {repaired, replaced, nowFile, dest}) EXPECT_TRUE(exists(p)) << p;
  EXPECT_EQ(res.Cats[0].Skipped, 4);
  EXPECT_EQ(res.Cats[0].Items, 0);
}

TEST_F(CleanTest, DanglingLinkIsRemovedAsALink) {
  std::string link = home / "bin/tool";
  home.dir("bin");
  fs::create_symlink(home / "nowhere", link);
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete, {Item{.Name = "l", .Paths = {Target{.Path = link, .BrokenLink = true}}}})}};
  Result res = clean(rep, {"logs/0"});
  EXPECT_TRUE(res.Skipped.empty());
  EXPECT_FALSE(exists(link));
}

// A link's text may take a block of its own, which the scan did not count.
TEST_F(CleanTest, ABrokenLinkIsCreditedWhatTheScanSaw) {
  home.dir("bin");
  const std::string link = home / "bin/tool";
  fs::create_symlink(home / std::string(200, 'n'), link);  // too long to live inside the inode
  ASSERT_GT(measure(link).Bytes, 0) << "the file system gives long link texts no block";
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete,
                                     {Item{.Name = "l", .Paths = {Target{.Path = link, .Size = 0, .BrokenLink = true}}}})}};
  Result res = clean(rep, {"logs/0"});
  EXPECT_FALSE(exists(link));
  EXPECT_EQ(res.Deleted, 0);
}

// Certificates stay wherever they are met: as an entry of a folder being
// emptied (the Trash included) and deeper inside a tree being removed.
TEST_F(CleanTest, CertificateFoldersAndProtectedPlacesInsideTargetsStay) {
  const std::string app = home.dir("Library/Caches/app");
  home.file("Library/Caches/app/junk", std::string(5000, 'x'));
  const std::string cert = home.file("Library/Caches/app/NPKI/yessign/signCert.der");
  const std::string trashed = home.file(".Trash/old.txt");
  const std::string trashCert = home.file(".Trash/NPKI/signPri.key");
  const std::string whole = home.dir("Library/Caches/bank");
  home.file("Library/Caches/bank/tmp.bin", std::string(5000, 'y'));
  const std::string deepCert = home.file("Library/Caches/bank/user/npki/cert.der");
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete,
                                     {Item{.Name = "app", .Paths = {Target{.Path = app, .Mode = ModeContents}}},
                                      Item{.Name = "trash", .Paths = {Target{.Path = home / ".Trash", .Mode = ModeContents}}},
                                      Item{.Name = "bank", .Paths = {Target{.Path = whole}}}})}};
  Result res = clean(rep, {"logs/0", "logs/1", "logs/2"});
  for (const std::string& kept : {cert, trashCert, deepCert}) EXPECT_TRUE(exists(kept)) << kept;
  for (const std::string& gone : {app + "/junk", trashed, whole + "/tmp.bin"}) EXPECT_FALSE(exists(gone)) << gone;
  ASSERT_EQ(res.Skipped.size(), 3u);
  for (const Skip& s : res.Skipped) EXPECT_EQ(s.Reason, "보호된 위치") << s.Path;
  EXPECT_GT(res.Deleted, 0);
}

// A temporary folder that resolves to the home offers nothing and removes
// nothing through it.
TEST_F(CleanTest, ATempFolderThatIsTheHomeEmptiesNothing) {
  const std::string doc = home.file("Documents/report.pdf", std::string(5000, 'x'));
  testing::setTreeTime(home / "Documents", now - std::chrono::hours(24 * 30));
  fs::create_directory_symlink(".", home / "tmp");
  Env env = eng->Env;
  env.Temp = home / "tmp";
  Ctx ctx{{.Env = env, .Sys = sys}};
  EXPECT_TRUE(scanTemp(ctx).empty());
  auto e = NewWith(sys, {Rule{.ID = "tmp"}}, env);
  Report rep{.ID = 1,
             .Categories = {category("tmp", Action::Delete,
                                     {Item{.Name = "t", .Paths = {Target{.Path = home / "tmp/Documents"}}}})}};
  Result res = e->Clean(rep, {"tmp/0"});
  EXPECT_TRUE(exists(doc));
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Reason, "보호된 위치");
}

TEST_F(CleanTest, GuardRefusalsLeaveEverythingInPlace) {
  std::string mail = home.file("Library/Mail/inbox");
  std::string outside = home.file("Documents/letter");
  std::string root = home.dir("Library/Preferences");
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete,
                                     {Item{.Name = "m", .Paths = {whole(mail)}},
                                      Item{.Name = "o", .Paths = {whole(outside)}},
                                      Item{.Name = "r", .Paths = {Target{.Path = root, .Mode = ModeContents}}},
                                      Item{.Name = "rel", .Paths = {whole("Library/Caches/x")}}})}};
  Result res = clean(rep, {"logs/0", "logs/1", "logs/2", "logs/3"});
  ASSERT_EQ(res.Skipped.size(), 4u);
  for (const Skip& s : res.Skipped) EXPECT_EQ(s.Reason, "보호된 위치") << s.Name;
  EXPECT_TRUE(exists(mail));
  EXPECT_TRUE(exists(outside));
  EXPECT_TRUE(exists(root));
}

// A folder that a file system is mounted on, or a folder bound to, holds
// what lies elsewhere: it is refused as a target, as the folder of a
// contents target and as an entry of a root being emptied, while a root
// that is itself mounted is still emptied.
TEST_F(CleanTest, MountedFoldersAreNeverCleaned) {
  const std::string doc = home.file("Documents/report.pdf", std::string(5000, 'x'));
  const std::string disk = home.file("logsdisk/old.log", std::string(5000, 'y'));
  for (const char* d : {"Library/Caches/whole", "Library/Caches/app", "Library/Caches/share", "Library/Logs"}) home.dir(d);
  const std::string loose = home.file("Library/Caches/loose", std::string(5000, 'z'));
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete,
                                     {Item{.Name = "whole", .Paths = {whole(home / "Library/Caches/whole")}},
                                      Item{.Name = "app", .Paths = {Target{.Path = home / "Library/Caches/app", .Mode = ModeContents}}},
                                      Item{.Name = "caches", .Paths = {Target{.Path = home / "Library/Caches", .Mode = ModeContents}}},
                                      Item{.Name = "logs", .Paths = {Target{.Path = home / "Library/Logs", .Mode = ModeContents}}}}),
                            category("leftovers", Action::Trash,
                                     {Item{.Name = "moved", .Paths = {whole(home / "Library/Caches/whole")}}})}};
  const std::string got = testing::inChild(
      [&] {
        const std::string docs = home / "Documents";
        const std::string why = testing::bindPrivately({{docs, home / "Library/Caches/whole"},
                                                        {docs, home / "Library/Caches/app"},
                                                        {docs, home / "Library/Caches/share"},
                                                        {home / "logsdisk", home / "Library/Logs"}});
        if (!why.empty()) return "skip: " + why;
        Result res = eng->Clean(rep, {"logs/0", "logs/1", "logs/2", "logs/3", "leftovers/0"});
        std::string out;
        for (const Skip& s : res.Skipped) out += s.Path.substr(home.path().size()) + " " + s.Reason + "; ";
        for (const std::string& p : {doc, disk, loose}) out += p.substr(home.path().size()) + (exists(p) ? " kept " : " gone ");
        return out;
      },
      false);
  if (got.starts_with("skip: ")) GTEST_SKIP() << got;
  EXPECT_EQ(got,
            "/Library/Caches/whole 보호된 위치; /Library/Caches/app 보호된 위치; /Library/Caches 보호된 위치; "
            "/Library/Caches/whole 보호된 위치; /Documents/report.pdf kept /logsdisk/old.log gone /Library/Caches/loose gone ");
}

TEST_F(CleanTest, TwoTargetsOneRefusedCountsAsCleanedAndSkipped) {
  std::string ok = home.file("Library/Caches/app/blob", std::string(10000, 'x'));
  std::string refused = home.file("Library/Mail/keep");
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete,
                                     {Item{.Name = "two", .Paths = {whole(home / "Library/Caches/app"), whole(refused)}}})}};
  Result res = clean(rep, {"logs/0"});
  ASSERT_EQ(res.Cats.size(), 1u);
  EXPECT_EQ(res.Cats[0].Items, 1);
  EXPECT_EQ(res.Cats[0].Skipped, 1);
  EXPECT_GT(res.Cats[0].Bytes, 0);
  EXPECT_EQ(res.Deleted, res.Cats[0].Bytes);
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Path, refused);
  EXPECT_FALSE(exists(ok));
}

TEST_F(CleanTest, TrashActionMovesToTheTrashAndReportsItsFailure) {
  std::string a = home.file("Library/Application Support/Gone/data", std::string(5000, 'x'));
  std::string b = home.file("Library/Application Support/Other/data");
  Report rep{.ID = 1,
             .Categories = {category("leftovers", Action::Trash,
                                     {Item{.Name = "gone", .Paths = {whole(home / "Library/Application Support/Gone")}},
                                      Item{.Name = "other", .Paths = {whole(home / "Library/Application Support/Other")}}})}};
  Result res = clean(rep, {"leftovers/0"});
  EXPECT_GT(res.Trashed, 0);
  EXPECT_EQ(res.Deleted, 0);
  EXPECT_TRUE(exists(home / ".Trash/Gone/data"));
  EXPECT_FALSE(exists(a));

  sys->TrashErr = errors::Wrap(errTrash, "disk full");
  res = clean(rep, {"leftovers/1"});
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Reason, "휴지통 이동 실패");
  EXPECT_TRUE(exists(b));
}

// Something thrown while one target is cleaned (its check, the system's move
// to the Trash) fails that target alone: it is skipped, and the clean goes on.
TEST_F(CleanTest, ATargetThatThrowsIsSkippedAndTheCleanGoesOn) {
  std::string a = home.file("Library/Logs/a.log", "data");
  std::string b = home.file("Library/Logs/b.log", "data");
  Target thrower = whole(a);
  thrower.check = []() -> errors::Error { throw std::runtime_error("no memory"); };
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete,
                                     {Item{.Name = "a", .Paths = {thrower}}, Item{.Name = "b", .Paths = {whole(b)}}})}};
  Result res = clean(rep, {"logs/0", "logs/1"});
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Path, a);
  EXPECT_EQ(res.Skipped[0].Reason, "삭제 실패");
  EXPECT_TRUE(exists(a));
  EXPECT_FALSE(exists(b));
  ASSERT_EQ(res.Cats.size(), 1u);
  EXPECT_EQ(res.Cats[0].Items, 1);
  EXPECT_EQ(res.Cats[0].Skipped, 1);
}

// Swaps the folder being emptied for a link to another folder once the first
// entry has gone to the Trash.
struct SwappingSystem : FakeSystem {
  std::string folder, elsewhere;
  using FakeSystem::Trash;
  errors::Error Trash(const HeldPath& path) override {
    errors::Error err = FakeSystem::Trash(path);
    if (!folder.empty()) {
      fs::rename(folder, folder + "-moved");
      fs::create_directory_symlink(elsewhere, folder);
      folder.clear();
    }
    return err;
  }
};

// The entries go from the folder that was held: its path now leading to a
// link changes nothing, and nothing outside is touched.
TEST_F(CleanTest, ContentsStayWithTheHeldFolderWhenItsPathIsSwappedForALink) {
  const std::string app = home.dir("Library/Caches/app");
  home.file("Library/Caches/app/a");
  home.file("Library/Caches/app/b");
  const std::string victim = home.file("Documents/b");
  auto swapping = std::make_shared<SwappingSystem>();
  swapping->Home = home.path();
  swapping->folder = app;
  swapping->elsewhere = home / "Documents";
  auto e = NewWith(swapping, {}, eng->Env);
  Report rep{.ID = 1,
             .Categories = {category("leftovers", Action::Trash,
                                     {Item{.Name = "app", .Paths = {Target{.Path = app, .Mode = ModeContents}}}})}};
  Result res = e->Clean(rep, {"leftovers/0"});
  EXPECT_TRUE(exists(victim));
  EXPECT_FALSE(exists(home / "Library/Caches/app-moved/b"));
  EXPECT_TRUE(exists(home / ".Trash/b"));
  EXPECT_TRUE(res.Skipped.empty());
}

// Another clean (a second window, the file manager) takes an entry to the
// Trash while this one works through the folder.
struct RacingSystem : FakeSystem {
  std::string other;
  using FakeSystem::Trash;
  errors::Error Trash(const HeldPath& path) override {
    if (!other.empty()) fs::rename(other, Home + "/.Trash/" + baseName(other) + " by the other");
    other.clear();
    return FakeSystem::Trash(path);
  }
};

TEST_F(CleanTest, AnEntryThatAnotherCleanTookMeanwhileIsNoFailure) {
  const std::string app = home.dir("Library/Caches/app");
  home.file("Library/Caches/app/a", std::string(5000, 'x'));
  home.file("Library/Caches/app/b", std::string(5000, 'y'));
  home.dir(".Trash");
  auto racing = std::make_shared<RacingSystem>();
  racing->Home = home.path();
  racing->other = app + "/b";
  auto e = NewWith(racing, {}, eng->Env);
  Report rep{.ID = 1,
             .Categories = {category("leftovers", Action::Trash,
                                     {Item{.Name = "app", .Paths = {Target{.Path = app, .Mode = ModeContents}}}})}};
  Result res = e->Clean(rep, {"leftovers/0"});
  EXPECT_TRUE(res.Skipped.empty()) << res.Skipped.front().Reason;
  EXPECT_EQ(res.Trashed, measure(home / ".Trash/a").Bytes);
  EXPECT_TRUE(exists(home / ".Trash/b by the other"));
}

TEST_F(CleanTest, VanishedTargetIsSuccessWithNothingFreed) {
  home.dir("Library/Logs");
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete, {Item{.Name = "v", .Paths = {whole(home / "Library/Logs/none", 99)}}})}};
  Result res = clean(rep, {"logs/0"});
  EXPECT_TRUE(res.Skipped.empty());
  EXPECT_EQ(res.Deleted, 0);
  ASSERT_EQ(res.Cats.size(), 1u);
  EXPECT_EQ(res.Cats[0].Items, 1);
}

TEST_F(CleanTest, RegistryCategoryCountsEntriesNotBytes) {
  // Without a system's registry code every registry target is refused as a
  // protected place, and the count is what was removed: the targets less the
  // skips.
  Report rep{.ID = 1,
             .Categories = {category("reg", Action::Registry,
                                     {Item{.Name = "k", .Kind = "registry",
                                           .Paths = {Target{.Path = "HKCU\\Software\\X", .Reg = RegRef{"HKCU", "Software\\X"}}}}})}};
  Result res = clean(rep, {"reg/0"});
  EXPECT_EQ(res.Registry, 0);
  EXPECT_EQ(res.Deleted, 0);
  ASSERT_EQ(res.Skipped.size(), 1u);
  EXPECT_EQ(res.Skipped[0].Reason, reason(errProtected));
  EXPECT_EQ(res.BackupDir, "");
}

TEST_F(CleanTest, AdministratorItemsComeLastWithTheirOwnProgressLabel) {
  std::string daemon = home.file("Library/Logs/d");
  std::string log = home.file("Library/Logs/x");
  Report rep{.ID = 1,
             .Categories = {category("logs", Action::Delete,
                                     {Item{.Name = "admin", .Admin = true, .Paths = {Target{.Path = daemon, .Admin = true}}},
                                      Item{.Name = "plain", .Paths = {whole(log)}}})}};
  Result res = clean(rep, {"logs/0", "logs/1"});
  EXPECT_EQ(progress, (std::vector<Progress>{{0, 2, "plain"}, {1, 2, "관리자 권한이 필요한 항목"}, {2, 2, "완료"}}));
  EXPECT_TRUE(exists(daemon));  // never removed without re-validation
  EXPECT_FALSE(exists(log));
}

TEST_F(CleanTest, PartialDeletionCreditsWhatWasFreed) {
  // Everything under the cache belongs to nobody except one folder kept by
  // root; nobody deletes what it may and the rest stays.
  const std::string app = home.dir("Library/Caches/app");
  home.file("Library/Caches/app/free", std::string(40000, 'x'));
  home.file("Library/Caches/app/kept/file", std::string(40000, 'y'));
  ::chmod(home.path().c_str(), 0755);
  testing::giveToNobody(home / "Library");
  ASSERT_EQ(::lchown((home / "Library/Caches/app/kept").c_str(), 0, 0), 0);
  ASSERT_EQ(::lchown((home / "Library/Caches/app/kept/file").c_str(), 0, 0), 0);
  ::chmod((home / "Library/Caches/app/kept").c_str(), 0755);

  const int64_t before = measure(app).Bytes;
  const int64_t kept = measure(home / "Library/Caches/app/kept").Bytes;
  Report rep{.ID = 1, .Categories = {category("logs", Action::Delete, {Item{.Name = "app", .Paths = {whole(app)}}})}};
  const std::string out = testing::inChild(
      [&] {
        Result res = eng->Clean(rep, {"logs/0"});
        return std::to_string(res.Deleted) + "|" + (res.Skipped.empty() ? "" : res.Skipped[0].Reason);
      },
      true);
  EXPECT_EQ(out, std::to_string(before - kept) + "|권한 없음");
  EXPECT_FALSE(exists(home / "Library/Caches/app/free"));
  EXPECT_TRUE(exists(home / "Library/Caches/app/kept/file"));
}

}  // namespace
}  // namespace sorvo::clean
