// Times the large-file finder's walk over the six user folders of the
// synthetic home (a fake macOS home) against find(1) with the same prunes,
// printing the same candidates, in the same run, and checks that both list
// the same files.
//
// The contenders run in turn, round after round (A B A B ...); each figure is
// the median over the rounds of the ratio of the finder's time to find's in
// the same round (bench/paired.h).
//
//   bench_large [-rounds N] [folder]
//
// The home is built once in folder (default /tmp/sorvo-bench-large); the
// folders the synthetic home lacks (Desktop, Movies, Pictures) and a few files
// the finder must list or pass over are added to it.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/synthetic_home.h"
#include "internal/clean/engine.h"
#include "internal/clean/tools/large.h"
#include "internal/proc/proc.h"
#include "tools/sized_file.h"

namespace {

using namespace sorvo;
using bench::Contender;

constexpr off_t kMiB = 1 << 20;

void must(bool ok, const std::string& what) {
  if (ok) return;
  std::perror(what.c_str());
  std::exit(1);
}

void sized(const std::string& path, off_t apparent, off_t allocated, std::time_t modified) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) must(demo::writeSized(path, apparent, allocated), path);
  const struct timespec times[2] = {{modified, 0}, {modified, 0}};
  must(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, path);
}

// What the finder lists and what it passes over, beside the synthetic tree.
void plant(const std::string& home) {
  const std::time_t now = std::time(nullptr), old = now - 40 * 86'400;
  for (int i = 0; i < 8; ++i) sized(home + "/Downloads/setup-" + std::to_string(i) + ".dmg", kMiB, kMiB, old);
  sized(home + "/Downloads/recent.pkg", kMiB, kMiB, now);
  sized(home + "/Downloads/old/nested.pkg", kMiB, kMiB, old);
  sized(home + "/Movies/film.mov", 600 * kMiB, 600 * kMiB, now);
  sized(home + "/Desktop/mostly-holes.img", 900 * kMiB, 4 * kMiB, now);
  sized(home + "/Pictures/Photos.photoslibrary/originals/clip.mov", 600 * kMiB, 600 * kMiB, now);
  sized(home + "/Documents/.hidden/big.bin", 600 * kMiB, 600 * kMiB, now);
}

const char* const kInstallers[] = {".dmg", ".pkg", ".mpkg", ".iso", ".exe", ".msi", ".msix", ".msixbundle",
                                   ".appx", ".appimage", ".deb", ".rpm", ".flatpakref", ".snap"};
const char* const kPackages[] = {".app", ".photoslibrary", ".musiclibrary", ".tvlibrary", ".fcpbundle",
                                 ".imovielibrary", ".logicx", ".band", ".aplibrary", ".lrlibrary", ".lrdata",
                                 ".bundle", ".framework", ".xcarchive", ".xcodeproj", ".xcworkspace",
                                 ".photolibrary", ".theater", ".rtfd"};

// find's arguments for the same walk: hidden entries, package folders,
// node_modules and $recycle.bin pruned; old installers directly in Downloads
// printed as "I blocks path", files of 500 MiB or more as "L blocks path".
std::vector<std::string> findArgs(const std::vector<std::string>& roots, const std::string& downloads) {
  std::vector<std::string> a = roots;
  a.insert(a.end(), {"(", "-name", ".*", "-o", "-type", "d", "("});
  for (const char* ext : kPackages) a.insert(a.end(), {"-iname", std::string("*") + ext, "-o"});
  a.insert(a.end(), {"-iname", "node_modules", "-o", "-iname", "$recycle.bin", ")", ")", "-prune", "-o", "-type",
                     "f", "(", "-path", downloads + "/*", "!", "-path", downloads + "/*/*", "("});
  for (const char* ext : kInstallers) a.insert(a.end(), {"-iname", std::string("*") + ext, "-o"});
  a.pop_back();
  a.insert(a.end(), {")", "-mmin", "+43199", "-printf", "I %b %p\\n", "-o", "-size", "+524287999c", "-printf",
                     "L %b %p\\n", ")"});
  return a;
}

// The files find's output names that the finder's rules keep: every old
// installer, and the large files with enough blocks on disk.
std::set<std::string> kept(const std::string& out) {
  std::set<std::string> files;
  std::istringstream lines(out);
  for (std::string kind, path; lines >> kind;) {
    long long blocks = 0;
    lines >> blocks;
    std::getline(lines >> std::ws, path);
    if (kind == "I" || blocks * 512 >= clean::kLargeAllocated) files.insert(path);
  }
  return files;
}

std::set<std::string> listed(const clean::LargeReport& r) {
  std::set<std::string> files;
  for (const clean::LargeGroup& g : r.Groups)
    for (const clean::LargeFile& f : g.Files) files.insert(f.Path);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = "/tmp/sorvo-bench-large";
  int rounds = 15;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else
      base = argv[i];
  }
  std::string home;
  const bench::HomeShape shape = bench::syntheticHome(base, home);
  plant(home);
  auto eng = clean::NewFor(home, clean::OS::Darwin);
  must(eng.has_value(), "engine");
  const clean::LargeRoots where = (*eng)->largeRoots();
  const std::string find = proc::FindOnPath("find").empty() ? "/usr/bin/find" : proc::FindOnPath("find");
  const proc::Command findCmd{find, findArgs(where.roots, where.downloads), std::chrono::minutes(5)};

  std::printf("tree: %s\nshape: %s\nroots:", home.c_str(), shape.describe().c_str());
  for (const std::string& r : where.roots) std::printf(" %s", r.c_str());
  std::printf("\n\n");

  clean::LargeReport report;
  proc::Output found;
  const std::vector<Contender> contenders = {
      {"find (same prunes)", [&] { found = proc::Run(findCmd); }},
      {"ScanLarge", [&] { report = (*eng)->ScanLarge(); }},
  };
  const auto times = bench::interleaved(rounds, contenders, [] {});
  bench::print("large-file walk of the user folders", contenders, times);

  must(found.succeeded(), "find");
  const std::set<std::string> byFind = kept(found.out), byScan = listed(report);
  std::printf("files listed: find %zu, ScanLarge %zu (%s)\n", byFind.size(), byScan.size(),
              byFind == byScan ? "the same files" : "THEY DIFFER");
  return byFind == byScan ? 0 : 1;
}
