#include "internal/clean/fs/tally.h"

#include <cerrno>

#include "internal/clean/fs/host.h"

namespace sorvo::clean {

namespace {

void noteNewest(Measurement& m, std::chrono::system_clock::time_point t) {
  if (!m.Newest || *m.Newest < t) m.Newest = t;
}

}  // namespace

bool isDenied(const errors::Error& err) {
  return errors::IsErrno(err, EPERM) || errors::IsErrno(err, EACCES);
}

void countEntry(Measurement& m, const struct stat& st) {
  noteNewest(m, host::modTime(st));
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
