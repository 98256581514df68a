#pragma once
// A synthetic home folder for the benchmarks: about 500,000 files in 25,000
// folders, shaped like a real one — deep hashed cache trees of many small
// files, flat browser caches, build and package trees, mail and photo
// libraries, a few large and sparse files, links into the tree, links to
// folders, dangling links and hard links. Built once under a folder and
// reused while its shape file says it is complete and current.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "internal/proc/proc.h"

namespace sorvo::bench {

struct HomeShape {
  int64_t files = 0;     // regular files, hard links included
  int64_t folders = 0;
  int64_t links = 0;     // symbolic links that lead somewhere
  int64_t dangling = 0;  // symbolic links that lead nowhere
  int64_t hardLinks = 0;
  int64_t sparse = 0;
  int maxDepth = 0;      // folders below the home

  std::string describe() const {
    std::ostringstream out;
    out << files << " files (" << hardLinks << " of them hard links, " << sparse << " sparse), " << folders
        << " folders, " << links << " symbolic links and " << dangling << " dangling ones, " << maxDepth
        << " folders deep at most";
    return out.str();
  }
};

class HomeBuilder {
 public:
  explicit HomeBuilder(std::string home) : home_(std::move(home)) {}

  HomeShape build() {
    folder("");
    library();
    developer();
    documents();
    downloads();
    return shape_;
  }

 private:
  // A tree of hashed names, as content-addressed caches keep: `levels` levels
  // of `fanout` two-hex-digit folders, `files` small files in each leaf.
  void hashed(const std::string& at, int levels, int fanout, int files) {
    folder(at);
    if (levels == 0) {
      for (int i = 0; i < files; ++i) small(at + "/" + hex(static_cast<uint32_t>(rng_()), 8) + hex(static_cast<uint32_t>(i), 4));
      return;
    }
    for (int i = 0; i < fanout; ++i) hashed(at + "/" + hex(static_cast<uint32_t>(i), 2), levels - 1, fanout, files);
  }

  // A tree where every folder holds `files` files and `fanout` subfolders
  // down to `depth`, as build products and package trees do.
  void bushy(const std::string& at, int depth, int fanout, int files) {
    folder(at);
    for (int i = 0; i < files; ++i) small(at + "/f" + std::to_string(i) + ".o");
    if (depth == 0) return;
    for (int i = 0; i < fanout; ++i) bushy(at + "/d" + std::to_string(i), depth - 1, fanout, files);
  }

  void flat(const std::string& at, int files) {
    folder(at);
    for (int i = 0; i < files; ++i) small(at + "/f_" + hex(static_cast<uint32_t>(i), 6));
  }

  void library() {
    folder("/Library");
    const std::string c = "/Library/Caches";
    folder(c);
    folder(c + "/com.google.Chrome");
    folder(c + "/com.google.Chrome/Default");
    flat(c + "/com.google.Chrome/Default/Cache_Data", 12000);
    hashed(c + "/com.google.Chrome/Default/Code Cache", 2, 32, 24);
    hashed(c + "/com.apple.Safari", 2, 24, 24);
    hashed(c + "/com.spotify.client", 2, 32, 30);
    hashed(c + "/pip", 4, 5, 16);
    hashed(c + "/com.microsoft.VSCode", 1, 200, 40);
    folder(c + "/org.mozilla.firefox");
    flat(c + "/org.mozilla.firefox/cache2", 15000);
    hashed(c + "/com.tinyspeck.slackmacgap", 2, 16, 30);
    hashed(c + "/com.apple.nsurlsessiond", 2, 24, 20);
    hashed(c + "/com.docker.docker", 3, 8, 20);
    hashed(c + "/JetBrains", 3, 10, 20);
    hashed(c + "/go-build", 1, 256, 60);
    flat(c + "/Yarn", 20000);
    hashed(c + "/Gradle", 3, 6, 12);
    hashed(c + "/com.apple.Photos.thumbnails", 2, 16, 150);

    folder("/Library/Logs");
    bushy("/Library/Logs/DiagnosticReports", 1, 60, 25);
    folder("/Library/Application Support");
    for (int app = 0; app < 40; ++app) {
      std::string a = "/Library/Application Support/App" + std::to_string(app);
      bushy(a, 2, 4, 10);
      // Stale "Current" links left by updaters.
      for (int i = 0; i < 12; ++i) link(home_ + a + "/gone-" + std::to_string(i), a + "/Current" + std::to_string(i), false);
    }
    folder("/Library/Containers");
    for (int app = 0; app < 60; ++app) {
      std::string a = "/Library/Containers/com.example.app" + std::to_string(app);
      bushy(a, 3, 3, 6);
      // Sandboxes link back to the user's own folders.
      for (const char* to : {"/Documents", "/Downloads", "/Library/Logs", "/Library/Caches"})
        link(home_ + to, a + "/link" + std::to_string(shape_.links), true);
    }
    bushy("/Library/Mail", 3, 8, 25);
    bushy("/Music", 2, 20, 20);
    bushy("/.Trash", 2, 10, 80);
  }

  void developer() {
    folder("/Library/Developer");
    folder("/Library/Developer/Xcode");
    folder("/Library/Developer/Xcode/DerivedData");
    for (int p = 0; p < 2; ++p) bushy("/Library/Developer/Xcode/DerivedData/Proj" + std::to_string(p), 6, 3, 12);
    folder("/.npm");
    folder("/.npm/_cacache");
    hashed("/.npm/_cacache/content-v2", 2, 40, 25);
    hashed("/.npm/_cacache/index-v5", 2, 32, 10);
    folder("/Projects");
    for (int p = 0; p < 4; ++p) {
      std::string proj = "/Projects/web" + std::to_string(p);
      folder(proj);
      bushy(proj + "/node_modules", 5, 4, 14);
      folder(proj + "/node_modules/.bin");
      for (int i = 0; i < 300; ++i)
        link(home_ + proj + "/node_modules/d" + std::to_string(i % 4) + "/f" + std::to_string(i % 14) + ".o",
             proj + "/node_modules/.bin/tool" + std::to_string(i), true);
      hashed(proj + "/.git", 1, 256, 20);
      // A package store shares files between projects by hard links.
      if (p > 0)
        for (int i = 0; i < 50; ++i)
          hardLink("/Projects/web0/node_modules/d1/f" + std::to_string(i % 14) + ".o",
                   proj + "/node_modules/shared" + std::to_string(i));
    }
  }

  void documents() {
    bushy("/Documents", 3, 6, 30);
    for (int i = 0; i < 6; ++i) hashed("/Projects/repo" + std::to_string(i) + ".git", 1, 256, 20);
  }

  void downloads() {
    folder("/Downloads");
    for (int i = 0; i < 10; ++i) file("/Downloads/archive" + std::to_string(i) + ".zip", (1u << 20) * (1 + i % 8));
    for (int i = 0; i < 4; ++i) sparseFile("/Downloads/disk" + std::to_string(i) + ".img", int64_t{4} << 30, 16 << 20);
    sparseFile("/Library/Containers/com.example.app0/Docker.raw", int64_t{64} << 30, 32 << 20);
  }

  // ---- Entries ----

  void folder(const std::string& rel) {
    std::string path = home_ + rel;
    if (mkdir(path.c_str(), 0755) != 0) fail(path);
    if (!rel.empty()) ++shape_.folders;
    int depth = 0;
    for (char ch : rel) depth += ch == '/';
    shape_.maxDepth = std::max(shape_.maxDepth, depth);
  }

  // Mostly tiny files, some a few blocks, a few larger, as caches hold.
  void small(const std::string& rel) {
    uint32_t pick = rng_() % 100;
    size_t size = pick < 80 ? 64 + rng_() % 1500 : pick < 98 ? 1536 + rng_() % 10752 : 12288 + rng_() % 86016;
    file(rel, size);
  }

  void file(const std::string& rel, size_t size) {
    std::string path = home_ + rel;
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) fail(path);
    static const std::string chunk(1 << 20, 'c');
    for (size_t left = size; left > 0;) {
      size_t n = std::min(left, chunk.size());
      if (write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) fail(path);
      left -= n;
    }
    close(fd);
    ++shape_.files;
  }

  // A file of `length` bytes with `data` bytes written in a few places.
  void sparseFile(const std::string& rel, int64_t length, size_t data) {
    std::string path = home_ + rel;
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, length) != 0) fail(path);
    static const std::string chunk(1 << 20, 's');
    for (size_t done = 0; done < data; done += chunk.size()) {
      off_t at = static_cast<off_t>((length / static_cast<int64_t>(data / chunk.size())) * static_cast<int64_t>(done / chunk.size()));
      if (pwrite(fd, chunk.data(), chunk.size(), at) != static_cast<ssize_t>(chunk.size())) fail(path);
    }
    close(fd);
    ++shape_.files;
    ++shape_.sparse;
  }

  void link(const std::string& target, const std::string& rel, bool leads) {
    std::string path = home_ + rel;
    if (symlink(target.c_str(), path.c_str()) != 0) fail(path);
    ++(leads ? shape_.links : shape_.dangling);
  }

  void hardLink(const std::string& existing, const std::string& rel) {
    std::string path = home_ + rel;
    if (::link((home_ + existing).c_str(), path.c_str()) != 0) fail(path);
    ++shape_.files;
    ++shape_.hardLinks;
  }

  static std::string hex(uint32_t v, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = kDigits[v & 15];
    return s;
  }

  [[noreturn]] static void fail(const std::string& path) {
    std::perror(path.c_str());
    std::exit(1);
  }

  std::string home_;
  HomeShape shape_;
  std::mt19937 rng_{20240601};
};

// The home below base ("<base>/home"), built unless a complete one of this
// generator's version is there; returns its shape.
inline HomeShape syntheticHome(const std::string& base, std::string& home) {
  static const std::string kVersion = "sorvo synthetic home 2";
  home = base + "/home";
  const std::string shapeFile = base + "/shape";
  HomeShape shape;
  {
    std::ifstream in(shapeFile);
    std::string version;
    if (std::getline(in, version) && version == kVersion &&
        in >> shape.files >> shape.folders >> shape.links >> shape.dangling >> shape.hardLinks >> shape.sparse >>
            shape.maxDepth)
      return shape;
  }
  std::fprintf(stderr, "building the synthetic home in %s ...\n", home.c_str());
  (void)proc::Run(proc::Command{"/bin/rm", {"-rf", home, shapeFile}, std::chrono::minutes(10)});
  mkdir(base.c_str(), 0755);
  shape = HomeBuilder(home).build();
  std::ofstream out(shapeFile);
  out << kVersion << "\n"
      << shape.files << " " << shape.folders << " " << shape.links << " " << shape.dangling << " "
      << shape.hardLinks << " " << shape.sparse << " " << shape.maxDepth << "\n";
  return shape;
}

}  // namespace sorvo::bench
