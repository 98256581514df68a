#include "internal/clean/fs/tally.h"

#include <algorithm>
#include <chrono>
#include <cerrno>

#include "internal/clean/fs/host.h"

namespace sorvo::clean {

namespace {

// Any date a file system can hold, within what the clock counts and far
// enough from its ends that "now minus this" cannot overflow: a file dated
// 2400 stays newer than now, one dated 1500 stays older.
std::chrono::system_clock::time_point timeOf(const timespec& t) {
  using namespace std::chrono;
  constexpr int64_t limit = duration_cast<seconds>(system_clock::duration::max()).count() / 2;
  const seconds s(std::clamp<int64_t>(t.tv_sec, -limit, limit));
  return system_clock::time_point(duration_cast<system_clock::duration>(s + nanoseconds(t.tv_nsec)));
}

void noteNewest(Measurement& m, std::chrono::system_clock::time_point t) {
  if (!m.Newest || *m.Newest < t) m.Newest = t;
}

}  // namespace

bool isDenied(const errors::Error& err) {
  return errors::IsErrno(err, EPERM) || errors::IsErrno(err, EACCES);
}

void countEntry(Measurement& m, const struct stat& st) {
  noteNewest(m, timeOf(host::modTime(st)));
  if (S_ISDIR(st.st_mode)) return;
  ++m.Files;
  m.Bytes += static_cast<int64_t>(st.st_blocks) * 512;
}

void countDenied(Measurement& m, const errors::Error& err) {
  if (isDenied(err)) ++m.Denied;
}

void addTo(Measurement& into, const Measurement& m) {
  into.Bytes += m.Bytes;
  into.Files += m.Files;
  into.Denied += m.Denied;
  if (m.Newest) noteNewest(into, *m.Newest);
}

}  // namespace sorvo::clean
