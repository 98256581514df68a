#include "internal/clean/fs/measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "internal/clean/fs/held.h"
#include "internal/clean/fs/host.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/fs/tally.h"
#include "internal/clean/fs/walk.h"

namespace sorvo::clean {

namespace {

// Folders a walker enters on its own before it offers its job to helpers:
// small trees, the common case, never pay for waking another thread.
constexpr int kOfferAfter = 16;

// The least of a folder's listing (in readEntries' bytes, some 200 entries)
// worth handing to another walker: a folder of thousands of files is work
// for several, but a share much smaller than this costs more to hand over
// than to count.
constexpr ptrdiff_t kShareBytes = 4096;

// An open folder and what it is.
struct Opened {
  int fd;
  FolderID id;
};

// Work of a job that a walker takes: one of the paths to measure, not yet
// looked at (folder.fd -1); an open folder inside one to walk; when
// `entries` is set, a share of a large folder's listing, whose entries the
// walker counts and whose subfolders it walks; or, when `subfolders` is not
// empty, some of a folder's subfolders, already counted, to walk. For a
// share and for subfolders the folder is a descriptor of its own on the
// folder the lender reads.
struct Lent {
  size_t path;  // which of the job's paths it belongs to
  Opened folder;
  std::optional<std::string> entries{};
  std::vector<Subfolder> subfolders{};
};

// One measurement of one or more paths in progress. Walkers inside it lend
// work to those of its walkers that wait for it; all fields but `at`,
// `paths` and `wanted` are guarded by the pool's lock.
struct Job {
  Job(int at, std::span<const std::string> paths) : at(at), paths(paths), totals(paths.size()) {}

  const int at;  // the folder the paths are relative to (AT_FDCWD: the working folder)
  const std::span<const std::string> paths;
  std::vector<Lent> lent;  // work nobody has taken yet, the last first
  int walking = 0;        // walkers inside one of its folders
  int waiting = 0;        // walkers waiting for work to be lent
  int helpers = 0;        // helper threads inside the job
  bool offered = false;   // listed for the helpers
  std::atomic<int> wanted{0};  // waiting - lent.size(), read by walkers without the lock
  std::condition_variable cv;  // its walkers wait here for work, its caller for the helpers to leave
  std::vector<Measurement> totals;  // of each path, what its finished work measured

  bool done() const { return lent.empty() && walking == 0; }
  void updateWanted() { wanted.store(waiting - static_cast<int>(lent.size()), std::memory_order_relaxed); }
};

// Looks at the entry name inside the folder at and counts it into m; opens
// it when it is a folder, counting a refusal as denied.
std::optional<Opened> openRoot(int at, const std::string& name, Measurement& m) {
  struct stat st;
  if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    countDenied(m, errors::FromErrno(name));
    return std::nullopt;
  }
  countEntry(m, st);
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  auto fd = openFolder(at, name, st);
  if (!fd) {
    countDenied(m, fd.error());
    return std::nullopt;
  }
  return Opened{*fd, idOf(st)};
}

}  // namespace

class WalkerPool {
 public:
  WalkerPool(int cpu, int threads, Walkers::DiskReads diskReads)
      : cpu_(std::max(cpu, 1)), threads_(std::max(threads, cpu_)), diskReads_(diskReads) {}
  ~WalkerPool();

  // Measures name inside the folder at (a path when at is AT_FDCWD).
  Measurement measure(int at, const std::string& name);
  // Measures each of paths (relative to at) as one job, whose paths and
  // folders idle walkers take.
  std::vector<Measurement> measureEach(int at, std::span<const std::string> paths);
  int peak() const {
    std::lock_guard lock(mu_);
    return peak_;
  }

  void offer(Job& job);
  void lend(Job& job, Lent work);

  // Whether walkers that wait on the disk may let more walk than cpu_, and
  // so need to tell when they do.
  bool mayGrow() const { return threads_ > cpu_; }
  long diskReads() const { return diskReads_(); }
  // A walker began or stopped waiting on the disk.
  void setDiskBound(bool bound);

 private:
  class Walker;
  int allowed() const { return std::min(threads_, cpu_ + diskBound_); }
  bool roomToWalk() const { return walking_ < allowed(); }
  Job* openJob() const;
  bool wantedElsewhere(const Job& job) const;
  void take();
  void roomGrew();
  void wakeHelper();
  void workOn(Job& job, Walker& walker, std::unique_lock<std::mutex>& lock, bool helper);
  void help();
  void list(Job& job);
  void run(Job& job);

  const int cpu_;
  const int threads_;
  const Walkers::DiskReads diskReads_;
  mutable std::mutex mu_;
  std::condition_variable roomCv_;  // callers of measure waiting for the budget
  std::condition_variable idleCv_;  // helpers outside any job
  int walking_ = 0;          // threads walking or inside a job
  int diskBound_ = 0;        // walkers whose last folder waited on the disk
  int peak_ = 0;
  int callersWaiting_ = 0;   // callers of measure waiting for the budget
  int idleHelpers_ = 0;
  bool stopping_ = false;
  std::vector<Job*> offered_;
  std::vector<std::thread> helpers_;  // started one by one as jobs need them
};

// Walks work of one job on one thread, into a total of its own.
class WalkerPool::Walker {
 public:
  Walker(WalkerPool& pool, Job& job) : pool_(pool), job_(job) {}

  // Walks work taken from the job (a path, looked at first; an open
  // folder or a share of one, whose descriptor it takes over) into total,
  // and lends work while other walkers of the job wait.
  void walk(Lent work);

  Measurement total;  // of the work walked last

 private:
  void scan(Folder& f);
  void count(Folder& f, const char* at, const char* end);
  const char* share(const Folder& f, const char* at, const char* end);
  std::optional<Opened> enter(const Folder& at, const Subfolder& sub);
  void lendSubfolders();
  void noteDisk();
  void setDiskBound(bool bound);

  WalkerPool& pool_;
  Job& job_;
  size_t path_ = 0;  // the job's path the work walked now belongs to
  FolderStack stack_;
  std::string entries_;
  int entered_ = 0;
  long reads_ = 0;          // the thread's disk reads when last looked at
  bool diskBound_ = false;  // the last folder waited on the disk
};

void WalkerPool::Walker::walk(Lent work) {
  path_ = work.path;
  if (work.folder.fd < 0) {
    std::optional<Opened> root = openRoot(job_.at, job_.paths[work.path], total);
    if (!root) return;
    work.folder = *root;
  }
  const bool probe = pool_.mayGrow();
  if (probe) reads_ = pool_.diskReads();
  stack_.push(work.folder.fd, work.folder.id, {});
  if (!work.subfolders.empty()) {
    stack_.top().pending = std::move(work.subfolders);
  } else {
    if (work.entries)
      count(stack_.top(), work.entries->data(), work.entries->data() + work.entries->size());
    else
      scan(stack_.top());
    if (probe) noteDisk();
  }
  while (!stack_.empty()) {
    Folder& f = stack_.top();
    if (f.pending.empty()) {
      // A folder above that cannot be reopened ends this walk; what it held
      // was counted up to here.
      (void)stack_.ascend();
      continue;
    }
    if (job_.wanted.load(std::memory_order_relaxed) > 0) lendSubfolders();
    Subfolder sub = std::move(f.pending.back());
    f.pending.pop_back();
    std::optional<Opened> opened = enter(f, sub);
    if (!opened) continue;
    stack_.push(opened->fd, opened->id, std::move(sub.name));
    scan(stack_.top());
    if (probe) noteDisk();
    if (++entered_ == kOfferAfter) pool_.offer(job_);
  }
  // Between walks the thread waits for work, not for the disk.
  setDiskBound(false);
}

// Looks whether entering and reading the last folder read from the disk.
void WalkerPool::Walker::noteDisk() {
  long reads = pool_.diskReads();
  setDiskBound(reads != reads_);
  reads_ = reads;
}

void WalkerPool::Walker::setDiskBound(bool bound) {
  if (bound == diskBound_) return;
  diskBound_ = bound;
  pool_.setDiskBound(bound);
}

// Reads the entries of f, counts them and queues its subfolders. A folder
// large enough to share is offered to helpers at once, however few folders
// the walk has entered.
void WalkerPool::Walker::scan(Folder& f) {
  entries_.clear();
  if (errors::Error err = readEntries(f.fd, entries_)) countDenied(total, err);
  if (static_cast<ptrdiff_t>(entries_.size()) >= 2 * kShareBytes) pool_.offer(job_);
  count(f, entries_.data(), entries_.data() + entries_.size());
}

// Counts the listed entries [at, end) of f and queues its subfolders,
// handing shares of what is left to walkers of the job that wait. A
// subfolder that the listing names as one is not looked at here: opening it
// tells its time as cheaply, and that saves a system call for every folder.
void WalkerPool::Walker::count(Folder& f, const char* at, const char* end) {
  while (at < end) {
    if (end - at >= 2 * kShareBytes && job_.wanted.load(std::memory_order_relaxed) > 0) end = share(f, at, end);
    const unsigned char type = static_cast<unsigned char>(*at++);
    const char* name = at;
    at += std::strlen(name) + 1;
    if (type == DT_DIR) {
      f.pending.push_back(Subfolder{name, std::nullopt});
      continue;
    }
    struct stat st;
    if (fstatat(f.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      countDenied(total, errors::FromErrno());
      continue;
    }
    countEntry(total, st);
    if (S_ISDIR(st.st_mode)) f.pending.push_back(Subfolder{name, idOf(st)});
  }
}

// Splits the entries [at, end) of f into equal shares, one for this walker
// and one for each walker of the job that waits, and lends all but the
// first; returns the end of the first. Each share holds a descriptor of its
// own on f, so that it outlives this walker's visit.
const char* WalkerPool::Walker::share(const Folder& f, const char* at, const char* end) {
  const ptrdiff_t shares =
      std::min<ptrdiff_t>(job_.wanted.load(std::memory_order_relaxed) + 1, (end - at) / kShareBytes);
  // Each share is far longer than an entry, so no share is empty.
  std::vector<const char*> cuts{at};
  const char* cut = at;
  for (ptrdiff_t i = 1; i < shares; ++i) {
    // Entries are found from the front only: a type byte may be NUL.
    for (const char* goal = at + (end - at) * i / shares; cut < goal;) cut += 1 + std::strlen(cut + 1) + 1;
    cuts.push_back(cut);
  }
  // The last share first, so that what is left when a descriptor cannot be
  // had is one run of entries, which this walker then counts itself.
  for (size_t i = cuts.size() - 1; i > 0; --i) {
    const int fd = fcntl(f.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) break;
    pool_.lend(job_, Lent{path_, Opened{fd, f.id}, std::string(cuts[i], end)});
    end = cuts[i];
  }
  return end;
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

// Lends the pending subfolders of the shallowest folder that has any, the
// largest pieces of work at hand, in equal runs: one for each walker of the
// job that waits and one kept. A waiting walker thus gets many small
// subfolders at once rather than one per folder this walker enters. The
// last subfolder pending anywhere is kept: handing it over would only swap
// threads.
void WalkerPool::Walker::lendSubfolders() {
  Folder* from = nullptr;
  size_t pending = 0;
  for (Folder& f : stack_.openFolders()) {
    if (!from && !f.pending.empty()) from = &f;
    pending += f.pending.size();
  }
  if (pending < 2) return;
  std::vector<Subfolder>& subs = from->pending;
  const size_t n = subs.size();
  const size_t wanted = static_cast<size_t>(std::max(job_.wanted.load(std::memory_order_relaxed), 0));
  // A lone subfolder above goes whole, as the deeper ones stay here.
  const size_t runs = n == 1 ? 1 : std::min(wanted, n - 1);
  const size_t each = n == 1 ? 1 : n / (runs + 1);
  for (size_t i = 0; i < runs; ++i) {
    const int fd = fcntl(from->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    // The front ones, which this walker would enter last.
    const auto cut = subs.begin() + static_cast<ptrdiff_t>(each);
    std::vector<Subfolder> run(std::make_move_iterator(subs.begin()), std::make_move_iterator(cut));
    subs.erase(subs.begin(), cut);
    pool_.lend(job_, Lent{path_, Opened{fd, from->id}, std::nullopt, std::move(run)});
  }
}

WalkerPool::~WalkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  idleCv_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

// The offered job a helper joins: one with work lent and not taken, else one
// where no walker waits yet, else any that is not done.
Job* WalkerPool::openJob() const {
  Job* open = nullptr;
  Job* unwaited = nullptr;
  for (Job* j : offered_) {
    if (!j->lent.empty()) return j;
    if (j->done()) continue;
    if (!open) open = j;
    if (!unwaited && j->waiting == 0) unwaited = j;
  }
  return unwaited ? unwaited : open;
}

// Whether work that nobody took waits in another offered job, which a
// helper waiting in job for work should walk instead. Only work already
// lent counts: a job that merely might lend could send helpers back and
// forth.
bool WalkerPool::wantedElsewhere(const Job& job) const {
  return std::any_of(offered_.begin(), offered_.end(), [&job](const Job* j) { return j != &job && !j->lent.empty(); });
}

void WalkerPool::take() {
  ++walking_;
  peak_ = std::max(peak_, walking_);
}

// After a walker left or began waiting on the disk: a waiting caller comes
// first, then a helper for an offered job.
void WalkerPool::roomGrew() {
  if (callersWaiting_ > 0)
    roomCv_.notify_all();
  else
    wakeHelper();
}

// Puts one more helper to work while a job wants one and the budget has
// room: an idle one, or a new thread. Each helper that starts calls this in
// turn, so they join one after another, as many as there is room for.
void WalkerPool::wakeHelper() {
  if (stopping_ || callersWaiting_ > 0 || !roomToWalk() || !openJob()) return;
  if (idleHelpers_ > 0) {
    idleCv_.notify_one();
    return;
  }
  if (static_cast<int>(helpers_.size()) >= threads_ - 1) return;
  try {
    helpers_.emplace_back([this] { help(); });
  } catch (const std::system_error&) {
    // Without (some) helpers the callers still walk everything themselves.
  }
}

void WalkerPool::setDiskBound(bool bound) {
  std::lock_guard lock(mu_);
  if (bound) {
    ++diskBound_;
    roomGrew();
    return;
  }
  --diskBound_;
  // Helpers past the smaller budget leave when they next wait for work.
  if (walking_ > allowed())
    for (Job* job : offered_) job->cv.notify_all();
}

void WalkerPool::offer(Job& job) {
  std::lock_guard lock(mu_);
  list(job);
}

void WalkerPool::list(Job& job) {
  if (threads_ == 1 || job.offered) return;
  job.offered = true;
  offered_.push_back(&job);
  if (roomToWalk()) {
    wakeHelper();
    return;
  }
  // No room: a helper that waits idle in another job comes over for the
  // work this one lends from the start.
  if (!job.lent.empty())
    for (Job* other : offered_)
      if (other != &job && other->waiting > 0) other->cv.notify_all();
}

void WalkerPool::lend(Job& job, Lent work) {
  {
    std::lock_guard lock(mu_);
    job.lent.push_back(std::move(work));
    job.updateWanted();
  }
  job.cv.notify_one();
}

// Walks the job's lent folders until it is done; a helper leaves earlier
// when a caller of measure waits for the budget, the budget shrank below the
// walkers at work, the pool stops, or another job wants a walker more.
void WalkerPool::workOn(Job& job, Walker& walker, std::unique_lock<std::mutex>& lock, bool helper) {
  for (;;) {
    if (!job.lent.empty()) {
      Lent work = std::move(job.lent.back());
      job.lent.pop_back();
      const size_t path = work.path;
      ++job.walking;
      job.updateWanted();
      lock.unlock();
      walker.walk(std::move(work));
      lock.lock();
      addTo(job.totals[path], walker.total);
      walker.total = {};
      --job.walking;
      if (job.done()) job.cv.notify_all();
      continue;
    }
    if (job.done() ||
        (helper && (callersWaiting_ > 0 || stopping_ || walking_ > allowed() || wantedElsewhere(job))))
      return;
    ++job.waiting;
    job.updateWanted();
    job.cv.wait(lock);
    --job.waiting;
    job.updateWanted();
  }
}

void WalkerPool::help() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    Job* job = callersWaiting_ == 0 && roomToWalk() ? openJob() : nullptr;
    if (!job) {
      ++idleHelpers_;
      idleCv_.wait(lock);
      --idleHelpers_;
      continue;
    }
    take();
    wakeHelper();
    // From job to job, keeping its place in the budget, while one wants it.
    while (job) {
      ++job->helpers;
      Walker walker(*this, *job);
      workOn(*job, walker, lock, true);
      if (--job->helpers == 0) job->cv.notify_all();
      job = callersWaiting_ == 0 && !stopping_ && walking_ <= allowed() ? openJob() : nullptr;
    }
    --walking_;
    roomGrew();
  }
}

Measurement WalkerPool::measure(int at, const std::string& name) {
  Measurement m;
  // A file, the common case, is measured here without the budget.
  std::optional<Opened> root = openRoot(at, name, m);
  if (!root) return m;
  Job job(at, std::span(&name, 1));
  job.totals[0] = m;
  job.lent.push_back(Lent{0, *root});
  run(job);
  return job.totals[0];
}

std::vector<Measurement> WalkerPool::measureEach(int at, std::span<const std::string> paths) {
  if (paths.empty()) return {};
  Job job(at, paths);
  for (size_t i = paths.size(); i-- > 0;) job.lent.push_back(Lent{i, Opened{-1, {}}});
  run(job);
  return std::move(job.totals);
}

// Walks the job on the calling thread, with helpers where the budget has
// room, once the budget lets the caller walk; returns when the job is done.
void WalkerPool::run(Job& job) {
  std::unique_lock lock(mu_);
  if (!roomToWalk()) {
    ++callersWaiting_;
    for (Job* other : offered_) other->cv.notify_all();  // helpers idle inside a job give their place up
    roomCv_.wait(lock, [this] { return roomToWalk(); });
    --callersWaiting_;
  }
  take();
  // Several paths are work for several walkers from the start.
  if (job.lent.size() > 1) list(job);
  Walker own(*this, job);
  workOn(job, own, lock, false);
  if (job.offered) std::erase(offered_, &job);
  job.cv.wait(lock, [&job] { return job.helpers == 0; });
  --walking_;
  roomGrew();
}

Walkers::Walkers(int threads) : Walkers(threads, threads, host::threadDiskReads) {}
Walkers::Walkers(int cpu, int threads, DiskReads diskReads)
    : pool_(std::make_unique<WalkerPool>(cpu, threads, diskReads)) {}
Walkers::~Walkers() = default;

Measurement Walkers::measure(const std::string& path) { return pool_->measure(AT_FDCWD, withoutTrailingSlash(path)); }

Measurement Walkers::measure(const HeldPath& held) { return pool_->measure(held.dirFd(), held.name()); }

std::vector<Measurement> Walkers::measureEach(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const std::string& p : paths) names.push_back(withoutTrailingSlash(p));
  return pool_->measureEach(AT_FDCWD, names);
}

int Walkers::peak() const { return pool_->peak(); }

Walkers& Walkers::shared() {
  static Walkers walkers(std::clamp(host::usableCores(), 4, 16), kDiskWalkers, host::threadDiskReads);
  return walkers;
}

Measurement measure(const std::string& path) { return Walkers::shared().measure(path); }

Measurement measure(const HeldPath& held) { return Walkers::shared().measure(held); }

std::vector<Measurement> measureEach(const std::vector<std::string>& paths) {
  return Walkers::shared().measureEach(paths);
}

}  // namespace sorvo::clean
