#include "internal/clean/fs/measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "internal/clean/fs/held.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/fs/tally.h"
#include "internal/clean/fs/walk.h"

namespace sorvo::clean {

namespace {

// Folders a walker enters on its own before it offers its job to helpers:
// small trees, the common case, never pay for waking another thread.
constexpr int kOfferAfter = 16;

// One measurement in progress. Walkers inside it lend subfolders to those of
// its walkers that wait for work; all fields but `wanted` are guarded by the
// pool's lock.
// An open folder and what it is.
struct Opened {
  int fd;
  FolderID id;
};

struct Job {
  std::vector<Opened> lent;  // open folders nobody walks yet
  int walking = 0;        // walkers inside one of its folders
  int waiting = 0;        // walkers waiting for a folder to be lent
  int helpers = 0;        // helper threads inside the job
  bool offered = false;   // listed for the helpers
  std::atomic<int> wanted{0};  // waiting - lent.size(), read by walkers without the lock
  Measurement helped;     // what helpers measured, added as they leave

  bool done() const { return lent.empty() && walking == 0; }
  void updateWanted() { wanted.store(waiting - static_cast<int>(lent.size()), std::memory_order_relaxed); }
};

}  // namespace

class WalkerPool {
 public:
  explicit WalkerPool(int budget) : budget_(std::max(budget, 1)), free_(budget_) {}
  ~WalkerPool();

  // Measures name inside the folder at (a path when at is AT_FDCWD).
  Measurement measure(int at, const std::string& name);
  int peak() const {
    std::lock_guard lock(mu_);
    return peak_;
  }

  void offer(Job& job);
  void lend(Job& job, Opened folder);

 private:
  class Walker;
  void take();
  void workOn(Job& job, Walker& walker, std::unique_lock<std::mutex>& lock, bool helper);
  void help();

  const int budget_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int free_;                 // walking threads the budget still allows
  int peak_ = 0;
  int callersWaiting_ = 0;   // callers of measure waiting for the budget
  bool stopping_ = false;
  std::vector<Job*> offered_;
  std::vector<std::thread> helpers_;  // started with the first job offered
};

// Walks folders of one job on one thread, into totals of its own.
class WalkerPool::Walker {
 public:
  Walker(WalkerPool& pool, Job& job) : pool_(pool), job_(job) {}

  // Walks the tree of the open folder, which it takes over, and lends
  // subfolders while other walkers of the job wait.
  void walk(Opened folder);

  Measurement total;

 private:
  void scan(Folder& f);
  std::optional<Opened> enter(const Folder& at, const Subfolder& sub);
  void lendOne();

  WalkerPool& pool_;
  Job& job_;
  FolderStack stack_;
  std::string entries_;
  int entered_ = 0;
};

void WalkerPool::Walker::walk(Opened folder) {
  stack_.push(folder.fd, folder.id, {});
  scan(stack_.top());
  while (!stack_.empty()) {
    Folder& f = stack_.top();
    if (f.pending.empty()) {
      // A folder above that cannot be reopened ends this walk; what it held
      // was counted up to here.
      (void)stack_.ascend();
      continue;
    }
    if (job_.wanted.load(std::memory_order_relaxed) > 0) lendOne();
    Subfolder sub = std::move(f.pending.back());
    f.pending.pop_back();
    std::optional<Opened> opened = enter(f, sub);
    if (!opened) continue;
    stack_.push(opened->fd, opened->id, std::move(sub.name));
    scan(stack_.top());
    if (++entered_ == kOfferAfter) pool_.offer(job_);
  }
}

// Counts the entries of f and queues its subfolders. A subfolder that the
// listing names as one is not looked at here: opening it tells its time as
// cheaply, and that saves a system call for every folder.
void WalkerPool::Walker::scan(Folder& f) {
  entries_.clear();
  if (errors::Error err = readEntries(f.fd, entries_)) countDenied(total, err);
  forEachEntry(entries_, [&](unsigned char type, const char* name) {
    if (type == DT_DIR) {
      f.pending.push_back(Subfolder{name, std::nullopt});
      return;
    }
    struct stat st;
    if (fstatat(f.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      countDenied(total, errors::FromErrno());
      return;
    }
    countEntry(total, st);
    if (S_ISDIR(st.st_mode)) f.pending.push_back(Subfolder{name, idOf(st)});
  });
}

// Opens sub and counts its time. A subfolder that cannot be opened counts as
// denied when it was refused, and one that is no longer a folder as what it
// is now.
std::optional<Opened> WalkerPool::Walker::enter(const Folder& at, const Subfolder& sub) {
  struct stat st;
  auto fd = stack_.openSub(at, sub, st);
  if (fd) {
    countEntry(total, st);
    return Opened{*fd, idOf(st)};
  }
  // Only the listing had seen it: look at it now, as at every other entry.
  if (!sub.id && fstatat(at.fd, sub.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    countEntry(total, st);
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
  }
  countDenied(total, fd.error());
  return std::nullopt;
}

// Lends the shallowest pending subfolder, the largest piece of work at hand,
// unless it is the last one: handing that over would only swap threads.
void WalkerPool::Walker::lendOne() {
  Folder* from = nullptr;
  size_t pending = 0;
  for (Folder& f : stack_.openFolders()) {
    if (!from && !f.pending.empty()) from = &f;
    pending += f.pending.size();
  }
  if (pending < 2) return;
  Subfolder sub = std::move(from->pending.back());
  from->pending.pop_back();
  if (std::optional<Opened> opened = enter(*from, sub)) pool_.lend(job_, *opened);
}

WalkerPool::~WalkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void WalkerPool::take() {
  --free_;
  peak_ = std::max(peak_, budget_ - free_);
}

void WalkerPool::offer(Job& job) {
  if (budget_ == 1) return;
  std::lock_guard lock(mu_);
  if (job.offered) return;
  job.offered = true;
  offered_.push_back(&job);
  if (helpers_.empty()) {
    try {
      for (int i = 1; i < budget_; ++i) helpers_.emplace_back([this] { help(); });
    } catch (const std::system_error&) {
      // Without (some) helpers the callers still walk everything themselves.
    }
  }
  cv_.notify_all();
}

void WalkerPool::lend(Job& job, Opened folder) {
  {
    std::lock_guard lock(mu_);
    job.lent.push_back(folder);
    job.updateWanted();
  }
  cv_.notify_all();
}

// Walks the job's lent folders until it is done; a helper leaves earlier
// when a caller of measure waits for the budget or the pool stops.
void WalkerPool::workOn(Job& job, Walker& walker, std::unique_lock<std::mutex>& lock, bool helper) {
  for (;;) {
    if (!job.lent.empty()) {
      Opened folder = job.lent.back();
      job.lent.pop_back();
      ++job.walking;
      job.updateWanted();
      lock.unlock();
      walker.walk(folder);
      lock.lock();
      --job.walking;
      if (job.done()) cv_.notify_all();
      continue;
    }
    if (job.done() || (helper && (callersWaiting_ > 0 || stopping_))) return;
    ++job.waiting;
    job.updateWanted();
    cv_.wait(lock);
    --job.waiting;
    job.updateWanted();
  }
}

void WalkerPool::help() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    Job* job = nullptr;
    if (free_ > 0 && callersWaiting_ == 0) {
      auto open = std::find_if(offered_.begin(), offered_.end(), [](Job* j) { return !j->done(); });
      if (open != offered_.end()) job = *open;
    }
    if (!job) {
      cv_.wait(lock);
      continue;
    }
    take();
    ++job->helpers;
    Walker walker(*this, *job);
    workOn(*job, walker, lock, true);
    addTo(job->helped, walker.total);
    --job->helpers;
    ++free_;
    cv_.notify_all();
  }
}

Measurement WalkerPool::measure(int at, const std::string& name) {
  Measurement m;
  struct stat st;
  if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    countDenied(m, errors::FromErrno(name));
    return m;
  }
  countEntry(m, st);
  if (!S_ISDIR(st.st_mode)) return m;
  auto fd = openFolder(at, name, st);
  if (!fd) {
    countDenied(m, fd.error());
    return m;
  }

  std::unique_lock lock(mu_);
  if (free_ == 0) {
    ++callersWaiting_;
    cv_.notify_all();  // helpers idle inside a job give their place up
    cv_.wait(lock, [this] { return free_ > 0; });
    --callersWaiting_;
  }
  take();
  Job job;
  job.lent.push_back(Opened{*fd, idOf(st)});
  Walker own(*this, job);
  workOn(job, own, lock, false);
  if (job.offered) std::erase(offered_, &job);
  cv_.wait(lock, [&job] { return job.helpers == 0; });
  addTo(m, job.helped);
  ++free_;
  lock.unlock();
  cv_.notify_all();
  addTo(m, own.total);
  return m;
}

Walkers::Walkers(int threads) : pool_(std::make_unique<WalkerPool>(threads)) {}
Walkers::~Walkers() = default;

Measurement Walkers::measure(const std::string& path) { return pool_->measure(AT_FDCWD, withoutTrailingSlash(path)); }

Measurement Walkers::measure(const HeldPath& held) { return pool_->measure(held.dirFd(), held.name()); }

int Walkers::peak() const { return pool_->peak(); }

Walkers& Walkers::shared() {
  static Walkers walkers(4);
  return walkers;
}

Measurement measure(const std::string& path) { return Walkers::shared().measure(path); }

Measurement measure(const HeldPath& held) { return Walkers::shared().measure(held); }

}  // namespace sorvo::clean
