#pragma once
// Measuring a tree on disk: bytes, files, the newest time and the places
// refused, walked relative to open folders (walk.h) and spread over a small
// pool of walker threads.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
// over the process-wide walkers (at most four threads walk at once, the
// callers included).
Measurement measure(const std::string& path);
// The same for an entry held by its open parent: the walk starts from the
// held folder, so what it measures is what the holder will act on.
Measurement measure(const HeldPath& held);

// A budget of threads that walk trees: the callers of measure plus helper
// threads, never more than the budget at once. A caller that finds a large
// tree lends parts of it to idle helpers; a caller waits while the whole
// budget is at work.
class Walkers {
 public:
  explicit Walkers(int threads);
  ~Walkers();
  Walkers(const Walkers&) = delete;
  Walkers& operator=(const Walkers&) = delete;

  Measurement measure(const std::string& path);
  Measurement measure(const HeldPath& held);

  // The most threads that were walking at once so far.
  int peak() const;

  // The process-wide budget of four that measure uses.
  static Walkers& shared();

 private:
  std::unique_ptr<class WalkerPool> pool_;
};

}  // namespace sorvo::clean
