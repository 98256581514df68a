#include "internal/clean/fs/measure.h"

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "internal/clean/fs/tally.h"
#include "internal/clean/fs/test_support.h"
#include "internal/proc/proc.h"

namespace sorvo::clean {

void PrintTo(const Measurement& m, std::ostream* os) {
  *os << "{files " << m.Files << ", bytes " << m.Bytes << ", denied " << m.Denied << ", newest "
      << (m.Newest ? std::to_string(m.Newest->time_since_epoch().count()) : "none") << "}";
}


namespace {

using namespace fstest;
using std::chrono::system_clock;

int64_t blocksOf(const std::string& path) {
  struct stat st;
  must(lstat(path.c_str(), &st) == 0, path);
  return static_cast<int64_t>(st.st_blocks) * 512;
}

void setTime(const std::string& path, system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
  must(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0, path);
}

// An independent count of the tree at root, through nftw and path strings.
Measurement walkWithNftw(const std::string& root) {
  static Measurement* sum;  // nftw calls a plain function, which adds to this
  Measurement m;
  sum = &m;
  auto visit = [](const char*, const struct stat* st, int type, FTW*) {
    if (type == FTW_NS) return 0;
#if defined(__APPLE__)
    const timespec& mtime = st->st_mtimespec;
#else
    const timespec& mtime = st->st_mtim;
#endif
    auto t = system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(mtime.tv_sec) + std::chrono::nanoseconds(mtime.tv_nsec)));
    if (!sum->Newest || *sum->Newest < t) sum->Newest = t;
    if (!S_ISDIR(st->st_mode)) {
      ++sum->Files;
      sum->Bytes += static_cast<int64_t>(st->st_blocks) * 512;
    }
    return 0;
  };
  must(nftw(root.c_str(), visit, 16, FTW_PHYS) == 0, root);
  return m;
}

std::string describe(const Measurement& m) {
  std::ostringstream out;
  PrintTo(m, &out);
  return out.str();
}

// ---- Kinds of entries, one small tree each ----

struct Shape {
  const char* name;
  std::function<void(const TempDir& t)> build;  // builds "tree" (and anything outside it)
  int64_t files;
  std::function<int64_t(const TempDir& t)> bytes;  // what the tree should measure

  friend void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }
};

class Shapes : public ::testing::TestWithParam<Shape> {};

TEST_P(Shapes, CountEveryNameOnceAndNeverFollowLinks) {
  TempDir t = tempDir();
  makeDir(*t + "/outside", 0755);
  writeFile(*t + "/outside/big", 1 << 20);  // would show if a link were followed
  makeDir(*t + "/tree", 0755);
  GetParam().build(t);
  Measurement m = measure(*t + "/tree");
  EXPECT_EQ(m.Files, GetParam().files);
  EXPECT_EQ(m.Bytes, GetParam().bytes(t));
  EXPECT_EQ(m.Denied, 0);
  EXPECT_TRUE(m.Newest.has_value());
}

const Shape kShapes[] = {
    {"EmptyFolder", [](const TempDir&) {}, 0, [](const TempDir&) { return int64_t{0}; }},
    {"FoldersOwnBlocksAreNotCounted",
     [](const TempDir& t) {
       // Enough long names that the folder itself needs several blocks.
       for (int i = 0; i < 200; ++i) makeDir(*t + ("/tree/" + std::string(100, 'a') + std::to_string(i)), 0755);
     },
     0, [](const TempDir&) { return int64_t{0}; }},
    {"HardLinkCountsOncePerName",
     [](const TempDir& t) {
       writeFile(*t + "/tree/a", 20000);
       makeDir(*t + "/tree/sub", 0755);
       must(link((*t + "/tree/a").c_str(), (*t + "/tree/sub/b").c_str()) == 0, "link");
     },
     2, [](const TempDir& t) { return 2 * blocksOf(*t + "/tree/a"); }},
    {"SparseFileCountsItsBlocksNotItsLength",
     [](const TempDir& t) {
       int fd = open((*t + "/tree/sparse").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
       must(fd >= 0 && ftruncate(fd, int64_t{1} << 30) == 0 && pwrite(fd, "data", 4, 1 << 29) == 4, "sparse");
       close(fd);
     },
     1,
     [](const TempDir& t) {
       EXPECT_LT(blocksOf(*t + "/tree/sparse"), 1 << 20);
       return blocksOf(*t + "/tree/sparse");
     }},
    {"LinkToFolderIsOneFileOfItsOwnSize", [](const TempDir& t) { makeLink(*t + "/outside", *t + "/tree/l"); }, 1,
     [](const TempDir& t) { return blocksOf(*t + "/tree/l"); }},
    {"DanglingAndSelfLinks",
     [](const TempDir& t) {
       makeLink(*t + "/nowhere", *t + "/tree/dangling");
       makeLink("self", *t + "/tree/self");
     },
     2, [](const TempDir& t) { return blocksOf(*t + "/tree/dangling") + blocksOf(*t + "/tree/self"); }},
    {"Fifo", [](const TempDir& t) { must(mkfifo((*t + "/tree/fifo").c_str(), 0644) == 0, "fifo"); }, 1,
     [](const TempDir&) { return int64_t{0}; }},
    {"OddNames",
     [](const TempDir& t) {
       for (const char* name : {"\xff\xfe not utf-8", "new\nline", " ", "-rf", "*?[", "\\"})
         writeFile(*t + ("/tree/" + std::string(name)), 5000);
       writeFile(*t + ("/tree/" + std::string(255, 'n')), 5000);
     },
     7, [](const TempDir& t) { return 7 * blocksOf(*t + "/tree/-rf"); }},
};

INSTANTIATE_TEST_SUITE_P(Measure, Shapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Everything at once, nested, against an independent walk.
TEST(Measure, MixedTreeAgreesWithAPathWalk) {
  TempDir t = tempDir();
  makeDir(*t + "/outside", 0755);
  writeFile(*t + "/outside/big", 1 << 20);
  makeDir(*t + "/tree", 0755);
  makeDir(*t + "/tree/a", 0755);
  makeDir(*t + "/tree/a/b", 0755);
  makeDir(*t + "/tree/a/b/c", 0755);
  writeFile(*t + "/tree/a/one", 100);
  writeFile(*t + "/tree/a/b/two", 9000);
  writeFile(*t + "/tree/a/b/c/three", 70000);
  must(link((*t + "/tree/a/one").c_str(), (*t + "/tree/a/b/c/one-again").c_str()) == 0, "link");
  makeLink(*t + "/outside", *t + "/tree/a/b/to-outside");
  makeLink("missing", *t + "/tree/a/dangling");
  must(mkfifo((*t + "/tree/a/b/c/fifo").c_str(), 0644) == 0, "fifo");
  writeFile(*t + "/tree/a/\xff\xfe", 3000);

  Measurement m = measure(*t + "/tree");
  EXPECT_EQ(m, walkWithNftw(*t + "/tree"));
  EXPECT_EQ(m.Files, 8);
  EXPECT_LT(m.Bytes, 1 << 20);
}

// ---- Newest modification time ----

struct NewestCase {
  const char* name;
  const char* entry;  // the entry, inside "tree", that is made the newest ("" = the tree itself)

  friend void PrintTo(const NewestCase& c, std::ostream* os) { *os << c.name; }
};

class Newest : public ::testing::TestWithParam<NewestCase> {};

TEST_P(Newest, IsTheNewestOfAnyEntryFoldersIncluded) {
  TempDir t = tempDir();
  for (const char* dir : {"tree", "tree/a", "tree/a/b", "outside"}) makeDir(*t + "/" + dir, 0755);
  writeFile(*t + "/tree/a/f", 10);
  writeFile(*t + "/outside/target", 10);
  makeLink(*t + "/outside/target", *t + "/tree/a/link");

  const auto old = system_clock::time_point(std::chrono::seconds(1'600'000'000));
  const auto newer = old + std::chrono::seconds(5000) + std::chrono::microseconds(7);
  for (const char* e : {"tree/a/f", "tree/a/link", "tree/a/b", "tree/a", "tree"}) setTime(*t + "/" + e, old);
  setTime(*t + "/outside/target", newer + std::chrono::hours(1));  // a link's target does not count
  std::string entry = GetParam().entry;
  setTime(entry.empty() ? *t + "/tree" : *t + ("/tree/" + entry), newer);

  Measurement m = measure(*t + "/tree");
  ASSERT_TRUE(m.Newest.has_value());
  EXPECT_EQ(*m.Newest, newer);
}

INSTANTIATE_TEST_SUITE_P(Measure, Newest,
                         ::testing::Values(NewestCase{"StartingFolder", ""}, NewestCase{"DeepFolder", "a/b"},
                                           NewestCase{"File", "a/f"}, NewestCase{"LinkItself", "a/link"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file system may hold dates the clock cannot count (ext4 and tmpfs reach
// 2446 and beyond); such a date keeps its side of now and leaves room to
// subtract.
TEST(Measure, DatesBeyondTheClockKeepTheirSideOfNow) {
  struct Case {
    int64_t seconds;
    bool future;
  };
  const Case cases[] = {{13'569'465'600, true},  // 2400-01-01
                        {std::numeric_limits<int64_t>::max(), true},
                        {-14'831'769'600, false},  // 1500-01-01
                        {std::numeric_limits<int64_t>::min(), false}};
  const auto now = system_clock::now();
  for (const Case& c : cases) {
    struct stat st {};
    st.st_mode = S_IFREG | 0644;
    st.st_mtim.tv_sec = c.seconds;
    Measurement m;
    countEntry(m, st);
    ASSERT_TRUE(m.Newest.has_value());
    EXPECT_EQ(*m.Newest > now, c.future) << c.seconds;
    EXPECT_EQ(now - *m.Newest > std::chrono::hours(24 * 365), !c.future) << c.seconds;
  }
}

// ---- What the starting path is ----

TEST(Measure, StartingPathOfEachKind) {
  TempDir t = tempDir();
  makeDir(*t + "/folder", 0755);
  writeFile(*t + "/folder/inside", 50000);
  writeFile(*t + "/file", 12000);
  makeLink(*t + "/folder", *t + "/link");
  must(mkfifo((*t + "/fifo").c_str(), 0644) == 0, "fifo");

  struct Case {
    std::string path;
    int64_t files, bytes;
    bool newest;
  } cases[] = {
      {*t + "/missing", 0, 0, false},
      {*t + "/file/below-a-file", 0, 0, false},
      {"", 0, 0, false},
      {*t + "/file", 1, blocksOf(*t + "/file"), true},
      {*t + "/fifo", 1, 0, true},
      {*t + "/link", 1, blocksOf(*t + "/link"), true},
      {*t + "/link/", 1, blocksOf(*t + "/link"), true},  // a trailing slash must not resolve the link
      {*t + "/folder/", 1, blocksOf(*t + "/folder/inside"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Measurement m = measure(c.path);
    EXPECT_EQ(m.Files, c.files);
    EXPECT_EQ(m.Bytes, c.bytes);
    EXPECT_EQ(m.Newest.has_value(), c.newest);
    EXPECT_EQ(m.Denied, 0);
  }
}

// ---- Permission denials (as the unprivileged user, root is never denied) ----

struct DeniedCase {
  const char* name;
  mode_t mode;          // of the folder "tree/locked", which holds three files
  const char* start;    // what is measured, inside the temporary folder
  int64_t denied;
  int64_t files;        // "tree" also holds two readable files beside "locked"

  friend void PrintTo(const DeniedCase& c, std::ostream* os) { *os << c.name; }
};

class Denied : public ::testing::TestWithParam<DeniedCase> {};

TEST_P(Denied, AreCountedAndTheWalkGoesOn) {
  TempDir t = tempDir();
  const DeniedCase c = GetParam();
  std::string got = inChild(
      [&] {
        makeDir(*t + "/tree", 0755);
        writeFile(*t + "/tree/before", 10);
        writeFile(*t + "/tree/after", 10);
        makeDir(*t + "/tree/locked", 0755);
        for (const char* f : {"tree/locked/1", "tree/locked/2", "tree/locked/3"}) writeFile(*t + "/" + f, 10);
        must(chmod((*t + "/tree/locked").c_str(), c.mode) == 0, "chmod");
        Measurement m = measure(*t + "/" + c.start);
        if (measureEach({*t + "/" + c.start, *t + "/tree/before"})[0] != m) return std::string("measureEach differs");
        return std::to_string(m.Denied) + " denied, " + std::to_string(m.Files) + " files, newest " +
               (m.Newest ? "seen" : "none");
      },
      true);
  EXPECT_EQ(got, std::to_string(c.denied) + " denied, " + std::to_string(c.files) + " files, newest seen");
}

INSTANTIATE_TEST_SUITE_P(
    Measure, Denied,
    ::testing::Values(DeniedCase{"UnreadableFolder", 0000, "tree", 1, 2},
                      DeniedCase{"SearchOnlyFolder", 0111, "tree", 1, 2},
                      // Listing works but every entry's details are refused.
                      DeniedCase{"ListOnlyFolder", 0444, "tree", 3, 2},
                      DeniedCase{"StartingFolderItself", 0000, "tree/locked", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsDenied, PermissionErrorsAndWhatWrapsThem) {
  errors::Error sentinel = errors::New("보호된 위치");
  struct Case {
    const char* name;
    errors::Error err;
    bool denied;
  } cases[] = {
      {"EACCES", errors::Sys(EACCES, "/x"), true},
      {"EPERM", errors::Sys(EPERM), true},
      {"wrapped", errors::Wrap(errors::Sys(EACCES), "measure"), true},
      {"wrapped twice", errors::WrapBoth(sentinel, errors::Wrap(errors::Sys(EPERM), "x")), true},
      {"other errno", errors::Sys(ENOENT), false},
      {"sentinel", sentinel, false},
      {"success", errors::Error(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isDenied(c.err), c.denied) << c.name;
}

// ---- Several walkers ----

// A tree wide and deep enough that a measurement offers parts of it to helpers.
void makeBushyTree(const std::string& root, int depth, int fanout, int files) {
  for (int i = 0; i < files; ++i) writeFile(root + "/f" + std::to_string(i), 100 * i);
  if (depth == 0) return;
  for (int i = 0; i < fanout; ++i) {
    std::string sub = root + "/d" + std::to_string(i);
    makeDir(sub, 0755);
    makeBushyTree(sub, depth - 1, fanout, files);
  }
}

// Deep trees hand over single subfolders; wide ones hand waiting walkers
// runs of many sibling subfolders at once.
TEST(Walkers, ShareALargeTreeAndAgreeWithOneWalker) {
  const struct {
    int depth, fanout, files;
    int64_t expected;
  } shapes[] = {
      {3, 8, 4, 2340},     // 585 folders
      {2, 40, 3, 4923},    // 1641 folders, 40 of 40 subfolders each
      {1, 400, 2, 802},    // one folder of 400 small subfolders
  };
  for (const auto& s : shapes) {
    TempDir t = tempDir();
    makeBushyTree(*t, s.depth, s.fanout, s.files);
    Walkers one(1);
    Walkers four(4);
    Measurement alone = one.measure(*t);
    EXPECT_EQ(alone, walkWithNftw(*t)) << s.fanout;
    EXPECT_EQ(alone.Files, s.expected);
    for (int round = 0; round < 5; ++round) EXPECT_EQ(four.measure(*t), alone) << s.fanout;
    EXPECT_EQ(one.peak(), 1);
    EXPECT_GE(four.peak(), 2) << "no helper ever joined";
    EXPECT_LE(four.peak(), 4);
  }
}

// One folder of thousands of entries is split among walkers: every entry
// counted once, whichever share it fell into, and the subfolders among them
// walked by whoever counted them.
TEST(Walkers, ShareALargeFolderAndAgreeWithOneWalker) {
  TempDir t = tempDir();
  for (int i = 0; i < 6000; ++i) writeFile(*t + "/file-" + std::to_string(i), 10 * (i % 500));
  for (int i = 0; i < 40; ++i) {
    std::string sub = *t + "/sub-" + std::to_string(i);
    makeDir(sub, 0755);
    makeBushyTree(sub, 1, 3, 5);
  }
  for (int i = 0; i < 30; ++i) makeLink("nowhere", *t + "/link-" + std::to_string(i));
  writeFile(*t + "/" + std::string(255, 'n'), 5000);
  writeFile(*t + "/\xff\xfe not utf-8", 5000);
  Walkers one(1);
  Walkers four(4);
  const Measurement alone = one.measure(*t);
  EXPECT_EQ(alone, walkWithNftw(*t));
  EXPECT_EQ(alone.Files, 6000 + 40 * 20 + 30 + 2);
  for (int round = 0; round < 5; ++round) EXPECT_EQ(four.measure(*t), alone);
  EXPECT_GE(four.peak(), 2) << "no helper ever joined";
  EXPECT_LE(four.peak(), 4);
}

// Paths of every kind measured as one job come back in their order, each as
// measure alone sees it, while other callers measure at the same time.
TEST(Walkers, MeasureEachAgreesWithMeasureForEveryPath) {
  TempDir t = tempDir();
  std::vector<std::string> paths;
  for (int i = 0; i < 24; ++i) {
    std::string tree = *t + "/tree" + std::to_string(i);
    makeDir(tree, 0755);
    makeBushyTree(tree, i % 3, 3, 1 + i % 4);
    paths.push_back(tree);
  }
  writeFile(*t + "/file", 12000);
  makeLink(*t + "/tree0", *t + "/link");
  paths.insert(paths.begin() + 3, *t + "/file");
  paths.insert(paths.begin() + 7, *t + "/missing");
  paths.insert(paths.begin() + 9, *t + "/link/");
  paths.push_back(*t + "/tree5/");
  std::vector<Measurement> expected;
  for (const std::string& p : paths) expected.push_back(Walkers(1).measure(p));

  Walkers four(4);
  EXPECT_TRUE(four.measureEach({}).empty());
  {
    std::vector<std::jthread> callers;
    for (int i = 0; i < 3; ++i)
      callers.emplace_back([&] {
        for (int round = 0; round < 5; ++round) EXPECT_EQ(four.measureEach(paths), expected);
      });
  }
  EXPECT_GE(four.peak(), 2);
  EXPECT_LE(four.peak(), 4);
  EXPECT_EQ(Walkers(1).measureEach(paths), expected);
  EXPECT_EQ(measureEach(paths), expected);
}

TEST(Walkers, ManyCallersAtOnceStayWithinTheBudget) {
  TempDir t = tempDir();
  makeBushyTree(*t, 3, 6, 3);
  const Measurement expected = Walkers(1).measure(*t);
  Walkers two(2);
  std::vector<std::string> seen(6);
  {
    std::vector<std::jthread> callers;
    for (size_t i = 0; i < seen.size(); ++i)
      callers.emplace_back([&, i] {
        for (int round = 0; round < 3; ++round) seen[i] += describe(two.measure(*t));
      });
  }
  for (const std::string& s : seen) EXPECT_EQ(s, describe(expected) + describe(expected) + describe(expected));
  EXPECT_LE(two.peak(), 2);

  // The process-wide walkers under the same load.
  {
    std::vector<std::jthread> callers;
    for (size_t i = 0; i < seen.size(); ++i) callers.emplace_back([&, i] { seen[i] = describe(measure(*t)); });
  }
  for (const std::string& s : seen) EXPECT_EQ(s, describe(expected));
  EXPECT_LE(Walkers::shared().peak(), Walkers::kDiskWalkers);
}

// Stand-ins for the thread's count of disk reads: one where every call finds
// a new read, as on a cold cache, and one that never moves, as on a warm one.
long alwaysReading() {
  static std::atomic<long> reads{0};
  return ++reads;
}
long neverReading() { return 0; }

TEST(Walkers, WalkersWaitingOnTheDiskLetMoreWalkUpToTheCap) {
  TempDir t = tempDir();
  makeBushyTree(*t, 3, 12, 2);  // 1885 folders, 3770 files
  const Measurement expected = Walkers(1).measure(*t);

  Walkers warm(2, 8, neverReading);
  Walkers cold(2, 8, alwaysReading);
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(warm.measure(*t), expected);
    EXPECT_EQ(cold.measure(*t), expected);
  }
  EXPECT_LE(warm.peak(), 2) << "walkers grew past the processor budget without waiting on the disk";
  EXPECT_GT(cold.peak(), 2) << "walkers waiting on the disk let no more walk";
  EXPECT_LE(cold.peak(), 8);
}

TEST(Walkers, CallersAtOnceOnAColdCacheAgreeAndStayUnderTheCap) {
  TempDir t = tempDir();
  makeBushyTree(*t, 3, 6, 3);
  const Measurement expected = Walkers(1).measure(*t);
  Walkers cold(2, 6, alwaysReading);
  std::vector<std::string> seen(8);
  {
    std::vector<std::jthread> callers;
    for (size_t i = 0; i < seen.size(); ++i)
      callers.emplace_back([&, i] {
        for (int round = 0; round < 3; ++round) seen[i] += describe(cold.measure(*t));
      });
  }
  for (const std::string& s : seen) EXPECT_EQ(s, describe(expected) + describe(expected) + describe(expected));
  EXPECT_LE(cold.peak(), 6);
}

}  // namespace
}  // namespace sorvo::clean
