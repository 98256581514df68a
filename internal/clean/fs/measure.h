#pragma once
// Measuring a tree on disk: bytes, files, the newest time and the places
// refused, walked relative to open folders (walk.h) and spread over a small
// pool of walker threads.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::clean {

class HeldPath;

// What a tree holds on disk.
struct Measurement {
  int64_t Bytes = 0;  // space on disk (512-byte blocks) of every entry that is not a folder
  int64_t Files = 0;  // entries that are not folders; a hard link counts once per name
  // Newest modification time of any entry, folders included; empty when no
  // entry could be read.
  std::optional<std::chrono::system_clock::time_point> Newest;
  int64_t Denied = 0;  // entries the system refused to show or to open

  bool operator==(const Measurement&) const = default;
};

// Whether err is, or wraps, a permission failure (EPERM or EACCES).
bool isDenied(const errors::Error& err);

// Measures the tree at path without following symbolic links: a link counts
// as one file of its own size, a denied folder is counted and not entered,
// and a path that does not exist measures as zero. Large trees are spread
// over the process-wide walkers (Walkers::shared).
Measurement measure(const std::string& path);
// The same for an entry held by its open parent: the walk starts from the
// held folder, so what it measures is what the holder will act on.
Measurement measure(const HeldPath& held);
// Measures each of paths as measure does, in their order, the trees walked
// at once where walkers are idle: many small trees measured one after the
// other would keep a single thread at work.
std::vector<Measurement> measureEach(const std::vector<std::string>& paths);
// measureEach of the path member of each of found, in their order.
template <class Found>
std::vector<Measurement> measureEach(const std::vector<Found>& found, std::string Found::*path) {
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (const Found& f : found) paths.push_back(f.*path);
  return measureEach(paths);
}

// A budget of threads that walk trees: the callers of measure plus helper
// threads. A caller that finds a large tree lends subfolders of it to idle
// helpers, and equal shares of a folder of thousands of entries; one that
// measures several paths lends the paths too. A caller waits while the
// whole budget is at work.
//
// The budget has two sizes. `cpu` threads walk at once while the tree is in
// memory, where walking is work for the processor. A walker that had to wait
// for the disk in the folder it just read stops counting against `cpu`, so
// that up to `threads` walk at once while the disk is what they wait for:
// the disk then gets many requests at a time, and the processor stays as
// busy as `cpu` walkers keep it.
class Walkers {
 public:
  // Counts the blocks the calling thread read from storage so far.
  using DiskReads = long (*)();

  // A budget that never grows past threads.
  explicit Walkers(int threads);
  Walkers(int cpu, int threads, DiskReads diskReads);
  ~Walkers();
  Walkers(const Walkers&) = delete;
  Walkers& operator=(const Walkers&) = delete;

  Measurement measure(const std::string& path);
  Measurement measure(const HeldPath& held);
  std::vector<Measurement> measureEach(const std::vector<std::string>& paths);

  // The most threads that were walking at once so far.
  int peak() const;

  // The process-wide walkers that measure uses: as many processor walkers
  // as the process has cores (at least four, so four rules scanned at once
  // never wait for each other, and at most sixteen, past which they only
  // contend), and up to kDiskWalkers while they wait on the disk.
  static Walkers& shared();
  static constexpr int kDiskWalkers = 32;

 private:
  std::unique_ptr<class WalkerPool> pool_;
};

}  // namespace sorvo::clean
