#include "internal/clean/measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace sorvo::clean {

const errors::Error errReplaced = errors::New("작업 중에 폴더가 바뀜");

namespace {

// Descriptors one FolderStack keeps open; deeper trees reopen folders through
// "..". Four walkers with their lent folders stay far below common limits.
constexpr size_t kOpenFolders = 16;

// Folders a walker enters on its own before it offers its job to helpers:
// small trees, the common case, never pay for waking another thread.
constexpr int kOfferAfter = 16;

int openFolderAt(int at, const char* name) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Fills `opened` for the folder just opened as fd, and gives the descriptor
// back when it is not the folder `want`.
errors::Result<int> checked(int fd, std::optional<FolderID> want, struct stat& opened) {
  if (fd < 0) return errors::Fail(errors::FromErrno());
  if (fstat(fd, &opened) != 0) {
    errors::Error err = errors::FromErrno();
    close(fd);
    return errors::Fail(err);
  }
  if (want && idOf(opened) != *want) {
    close(fd);
    return errors::Fail(errReplaced);
  }
  return fd;
}

std::chrono::system_clock::time_point modTime(const struct stat& st) {
#if defined(__APPLE__)
  const timespec& t = st.st_mtimespec;
#else
  const timespec& t = st.st_mtim;
#endif
  auto since = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

void noteNewest(Measurement& m, std::chrono::system_clock::time_point t) {
  if (!m.Newest || *m.Newest < t) m.Newest = t;
}

void addTo(Measurement& into, const Measurement& m) {
  into.Bytes += m.Bytes;
  into.Files += m.Files;
  into.Denied += m.Denied;
  if (m.Newest) noteNewest(into, *m.Newest);
}

// Counts one entry: its time, and when it is not a folder, the entry itself.
void countEntry(Measurement& m, const struct stat& st) {
  noteNewest(m, modTime(st));
  if (S_ISDIR(st.st_mode)) return;
  ++m.Files;
  m.Bytes += static_cast<int64_t>(st.st_blocks) * 512;
}

void countDenied(Measurement& m, const errors::Error& err) {
  if (isDenied(err)) ++m.Denied;
}

}  // namespace

// ---- The folder walk ----

errors::Result<int> openFolder(const std::string& path, const struct stat& seen) {
  struct stat opened;
  auto fd = checked(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), idOf(seen), opened);
  if (!fd) return errors::Fail(errors::Wrap(fd.error(), path));
  return fd;
}

FolderStack::~FolderStack() {
  for (Folder& f : folders_)
    if (f.fd >= 0) close(f.fd);
}

void FolderStack::push(int fd, FolderID id, std::string name) {
  folders_.push_back(Folder{fd, id, std::move(name), {}});
  if (folders_.size() - closed_ > kOpenFolders) {
    close(folders_[closed_].fd);
    folders_[closed_].fd = -1;
    ++closed_;
  }
}

errors::Result<int> FolderStack::openSub(const Folder& at, const Subfolder& sub, struct stat& opened) const {
  return checked(openFolderAt(at.fd, sub.name.c_str()), sub.id, opened);
}

errors::Error FolderStack::descend(Subfolder sub) {
  struct stat opened;
  auto fd = openSub(top(), sub, opened);
  if (!fd) return errors::Wrap(fd.error(), pathOf(sub.name));
  push(*fd, idOf(opened), std::move(sub.name));
  return {};
}

errors::Error FolderStack::ascend() {
  Folder child = std::move(folders_.back());
  folders_.pop_back();
  errors::Error err;
  if (!folders_.empty() && folders_.back().fd < 0) {
    // The closed folders are the shallowest ones, so the child is the only
    // way back up; the identity check makes sure ".." still leads to the
    // folder we came down from.
    struct stat opened;
    auto fd = checked(openFolderAt(child.fd, ".."), folders_.back().id, opened);
    if (fd) {
      folders_.back().fd = *fd;
      --closed_;
    } else {
      err = errors::Wrap(fd.error(), pathOf());
      folders_.clear();  // every folder left is closed and out of reach
      closed_ = 0;
    }
  }
  close(child.fd);
  return err;
}

std::string FolderStack::pathOf(const std::string& name) const {
  std::string path;
  auto join = [&path](const std::string& part) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += part;
  };
  for (const Folder& f : folders_) join(f.name);
  if (!name.empty()) join(name);
  return path;
}

errors::Error readEntries(int fd, std::string& entries) {
  auto keep = [&entries](unsigned char type, const char* name) {
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
    entries.push_back(static_cast<char>(type));
    entries.append(name, std::strlen(name) + 1);
  };
#if defined(__linux__)
  // Many entries per system call, without the locking and copying of readdir.
  alignas(struct dirent64) char buf[32 * 1024];
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n == 0) return {};
    if (n < 0) return errors::FromErrno();
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + at);
      keep(d->d_type, d->d_name);
      at += d->d_reclen;
    }
  }
#else
  // readdir on a duplicate, which shares the offset, so fd stays ours.
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errors::FromErrno();
  DIR* dir = fdopendir(copy);
  if (!dir) {
    errors::Error err = errors::FromErrno();
    close(copy);
    return err;
  }
  errors::Error err;
  for (;;) {
    errno = 0;
    const dirent* d = readdir(dir);
    if (!d) {
      if (errno != 0) err = errors::FromErrno();
      break;
    }
    keep(d->d_type, d->d_name);
  }
  closedir(dir);
  return err;
#endif
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// ---- Measuring ----

bool isDenied(const errors::Error& err) {
  return errors::IsErrno(err, EPERM) || errors::IsErrno(err, EACCES);
}

namespace {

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

  Measurement measure(const std::string& path);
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

Measurement WalkerPool::measure(const std::string& given) {
  const std::string path = withoutTrailingSlash(given);
  Measurement m;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    countDenied(m, errors::FromErrno(path));
    return m;
  }
  countEntry(m, st);
  if (!S_ISDIR(st.st_mode)) return m;
  auto fd = openFolder(path, st);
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

Measurement Walkers::measure(const std::string& path) { return pool_->measure(path); }

int Walkers::peak() const { return pool_->peak(); }

Walkers& Walkers::shared() {
  static Walkers walkers(4);
  return walkers;
}

Measurement measure(const std::string& path) { return Walkers::shared().measure(path); }

}  // namespace sorvo::clean
