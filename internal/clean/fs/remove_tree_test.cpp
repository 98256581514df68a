#include "internal/clean/fs/remove_tree.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "internal/clean/fs/test_support.h"
#include "internal/clean/fs/measure.h"

namespace sorvo::clean {


namespace {

using namespace fstest;

// ---- What the path is ----

struct Kind {
  const char* name;
  std::function<void(const std::string& dir)> build;  // builds "x" in dir, and "outside" beside it
  const char* remove;  // the path given, inside dir

  friend void PrintTo(const Kind& c, std::ostream* os) { *os << c.name; }
};

class Kinds : public ::testing::TestWithParam<Kind> {};

TEST_P(Kinds, GoWithoutTouchingWhatLinksPointTo) {
  TempDir t = tempDir();
  const std::string dir = *t;
  makeDir(dir + "/outside", 0755);
  writeFile(dir + "/outside/file", 3000);
  GetParam().build(dir);

  EXPECT_FALSE(removeTree(dir + "/" + GetParam().remove)) << "remove " << GetParam().remove;
  EXPECT_FALSE(exists(dir + "/x"));
  EXPECT_TRUE(exists(dir + "/outside/file"));
}

const Kind kKinds[] = {
    {"File", [](const std::string& d) { writeFile(d + "/x", 10); }, "x"},
    {"LinkToFile", [](const std::string& d) { makeLink(d + "/outside/file", d + "/x"); }, "x"},
    {"LinkToFolder", [](const std::string& d) { makeLink(d + "/outside", d + "/x"); }, "x"},
    {"LinkToFolderWithTrailingSlash", [](const std::string& d) { makeLink(d + "/outside", d + "/x"); }, "x/"},
    {"DanglingLink", [](const std::string& d) { makeLink(d + "/nowhere", d + "/x"); }, "x"},
    {"SelfLink", [](const std::string& d) { makeLink("x", d + "/x"); }, "x"},
    {"Fifo", [](const std::string& d) { must(mkfifo((d + "/x").c_str(), 0644) == 0, "fifo"); }, "x"},
    {"EmptyFolder", [](const std::string& d) { makeDir(d + "/x", 0755); }, "x"},
    {"TreeOfEveryKind",
     [](const std::string& d) {
       makeDir(d + "/x", 0755);
       makeDir(d + "/x/a", 0755);
       makeDir(d + "/x/a/b", 0755);
       writeFile(d + "/x/a/b/file", 9000);
       makeLink(d + "/outside", d + "/x/a/b/to-folder");
       makeLink(d + "/outside/file", d + "/x/a/to-file");
       makeLink("nowhere", d + "/x/a/dangling");
       makeLink("self", d + "/x/self");
       must(link((d + "/outside/file").c_str(), (d + "/x/a/hard").c_str()) == 0, "link");
       must(mkfifo((d + "/x/a/b/fifo").c_str(), 0644) == 0, "fifo");
       for (const char* name : {"\xff\xfe", "new\nline", "-rf", " "}) writeFile(d + "/x/a/" + name, 10);
     },
     "x/"},
};

INSTANTIATE_TEST_SUITE_P(RemoveTree, Kinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveTree, MissingPathIsENOENT) {
  TempDir t = tempDir();
  errors::Error err = removeTree(*t + "/missing");
  EXPECT_TRUE(errors::IsErrno(err, ENOENT)) << err.message();
}

// ---- Depth ----

// depth folders called name, each inside the last, below root, with a file
// "end" in the deepest; with branches, each of them also holds a folder "s"
// with a file. Built relative to open folders, as the paths outgrow PATH_MAX.
void makeChain(const std::string& root, int depth, const std::string& name, bool branches) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  must(fd >= 0, root);
  auto fileIn = [](int at, const char* file) {
    int f = openat(at, file, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    must(f >= 0 && write(f, "x", 1) == 1, file);
    close(f);
  };
  for (int i = 0; i < depth; ++i) {
    must(mkdirat(fd, name.c_str(), 0755) == 0, "mkdirat");
    if (branches) {
      must(mkdirat(fd, "s", 0755) == 0, "mkdirat");
      int s = openat(fd, "s", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      must(s >= 0, "openat");
      fileIn(s, "f");
      close(s);
    }
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    must(next >= 0, "openat");
    close(fd);
    fd = next;
  }
  fileIn(fd, "end");
  close(fd);
}

struct Deep {
  const char* name;
  int depth;
  size_t nameLength;
  bool branches;

  friend void PrintTo(const Deep& c, std::ostream* os) { *os << c.name; }
};

class DeepTrees : public ::testing::TestWithParam<Deep> {};

TEST_P(DeepTrees, AreMeasuredAndRemovedWithFewDescriptors) {
  TempDir t = tempDir();
  const Deep c = GetParam();
  const std::string root = *t + "/tree";
  makeDir(root, 0755);
  makeChain(root, c.depth, std::string(c.nameLength, 'd'), c.branches);

  std::string got = inChild(
      [&] {
        // Far fewer descriptors than folders on the way down.
        rlimit few{48, 48};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) return std::string("setrlimit failed");
        Measurement m = measure(root);
        errors::Error err = removeTree(root);
        return std::to_string(m.Files) + " files, " + std::to_string(m.Denied) + " denied, bytes " +
               (m.Bytes > 0 ? "seen" : "none") + ", removal: " + (err ? err.message() : "ok");
      },
      false);
  EXPECT_EQ(got, std::to_string(1 + (c.branches ? c.depth : 0)) + " files, 0 denied, bytes seen, removal: ok");
  EXPECT_FALSE(exists(root));
}

INSTANTIATE_TEST_SUITE_P(RemoveTree, DeepTrees,
                         ::testing::Values(Deep{"FiveThousandNestedFolders", 5000, 1, false},
                                           Deep{"PathsLongerThanPathMax", 20, 250, false},
                                           // Climbing back through reopened folders must not lose their
                                           // other subfolders.
                                           Deep{"BranchesAtEveryLevel", 60, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Failures ----

struct Refusal {
  const char* name;
  mode_t mode;  // of "tree/locked", which holds the file "kept"

  friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, AreReturnedAfterEverythingElseWent) {
  TempDir t = tempDir();
  const std::string tree = *t + "/tree";
  std::string got = inChild(
      [&] {
        for (const char* d : {"", "/a", "/a/b", "/locked", "/z"}) makeDir(tree + d, 0755);
        for (const char* f : {"/top", "/a/1", "/a/b/2", "/locked/kept", "/z/3"}) writeFile(tree + f, 10);
        must(chmod((tree + "/locked").c_str(), GetParam().mode) == 0, "chmod");
        errors::Error err = removeTree(tree);
        std::string out = errors::IsErrno(err, EACCES) ? "EACCES" : "not EACCES: " + err.message();
        for (const char* p : {"/top", "/a", "/z", "/locked"}) out += std::string(" ") + p + (exists(tree + p) ? " kept" : " gone");
        return out;
      },
      true);
  EXPECT_EQ(got, "EACCES /top gone /a gone /z gone /locked kept");
}

INSTANTIATE_TEST_SUITE_P(RemoveTree, Refusals,
                         ::testing::Values(Refusal{"FolderNotWritable", 0555}, Refusal{"FolderNotReadable", 0000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Other file systems ----

// A folder bound into the tree (as a remote share mounted there would be) is
// not the tree's: what lies in it stays, and so does a bound folder given
// as the tree itself.
TEST(RemoveTree, NeverEntersAnotherMount) {
  TempDir t = tempDir();
  const std::string dir = *t;
  for (const char* d : {"/outside", "/tree", "/tree/a", "/tree/a/mnt", "/bound"}) makeDir(dir + d, 0755);
  for (const char* f : {"/outside/file", "/tree/top", "/tree/a/file"}) writeFile(dir + f, 3000);
  std::string got = inChild(
      [&] {
        const std::string why = testing::bindPrivately({{dir + "/outside", dir + "/tree/a/mnt"}, {dir + "/outside", dir + "/bound"}});
        if (!why.empty()) return "skip: " + why;
        std::string out;
        for (const char* p : {"/tree", "/bound"}) {
          errors::Error err = removeTree(dir + p);
          out += std::string(p) + (errors::IsErrno(err, EXDEV) ? " EXDEV," : " not EXDEV: " + err.message() + ",");
        }
        for (const char* p : {"/tree/top", "/tree/a/file", "/tree/a/mnt", "/outside/file"})
          out += std::string(" ") + p + (exists(dir + p) ? " kept" : " gone");
        return out;
      },
      false);
  if (got.starts_with("skip: ")) GTEST_SKIP() << got;
  EXPECT_EQ(got, "/tree EXDEV,/bound EXDEV, /tree/top gone /tree/a/file gone /tree/a/mnt kept /outside/file kept");
  EXPECT_TRUE(exists(dir + "/outside/file"));
}

// ---- A folder replaced by a link while the removal runs ----

class SwappedFolder : public ::testing::TestWithParam<int> {};

TEST_P(SwappedFolder, NeverLeadsOutOfTheTree) {
  const int depth = GetParam();  // of the swapped folder below the tree given
  int swaps = 0;
  for (int round = 0; round < 60; ++round) {
    TempDir t = tempDir();
    const std::string canary = *t + "/canary";
    makeDir(canary, 0755);
    for (int i = 0; i < 10; ++i) writeFile(canary + "/c" + std::to_string(i), 10);

    const std::string tree = *t + "/tree";
    std::string victim = tree;
    makeDir(tree, 0755);
    for (int d = 0; d < depth; ++d) {
      for (int i = 0; i < 30; ++i) writeFile(victim + "/beside" + std::to_string(i), 10);
      victim += "/v";
      makeDir(victim, 0755);
    }
    makeDir(victim + "/sub", 0755);
    for (int i = 0; i < 40; ++i) {
      writeFile(victim + "/f" + std::to_string(i), 10);
      writeFile(victim + "/sub/g" + std::to_string(i), 10);
    }

    // Each state lasts long enough that a removal which looks at an entry
    // and opens it a little later finds the other one.
    std::atomic<bool> stop{false};
    std::jthread swapper([&] {
      const std::string aside = victim + ".aside";
      auto pause = [] { std::this_thread::sleep_for(std::chrono::microseconds(30)); };
      while (!stop.load()) {
        if (rename(victim.c_str(), aside.c_str()) == 0) {
          if (symlink(canary.c_str(), victim.c_str()) == 0) {
            ++swaps;
            pause();
            unlink(victim.c_str());
          }
          rename(aside.c_str(), victim.c_str());
        }
        pause();
      }
    });
    (void)removeTree(tree);
    stop = true;
    swapper.join();

    for (int i = 0; i < 10; ++i) ASSERT_TRUE(exists(canary + "/c" + std::to_string(i))) << "round " << round;
  }
  EXPECT_GT(swaps, 0);
}

INSTANTIATE_TEST_SUITE_P(RemoveTree, SwappedFolder, ::testing::Values(0, 1, 5),
                         [](const auto& info) { return "Depth" + std::to_string(info.param); });

}  // namespace
}  // namespace sorvo::clean
