#include "internal/plist/plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "internal/plist/decode.h"

namespace sorvo::plist {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";

errors::Error tooLarge() { return formatError("파일이 너무 큽니다"); }

// Closes the descriptor on every way out of ReadFile.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

bool isLeadingFiller(unsigned char c) {
  return c == 0xEF || c == 0xBB || c == 0xBF || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

errors::ErrorOr<Value> ReadFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO planted under a .plist name from blocking the
  // open; it changes nothing for regular files.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errors::Fail(errors::FromErrno("open " + path));
  FileCloser closer(fd);

  struct stat st {};
  if (::fstat(fd, &st) != 0) return errors::Fail(errors::FromErrno("stat " + path));
  if (st.st_size > kMaxFileSize) return errors::Fail(tooLarge());

  // One byte more than the cap is asked for, so that a file that grew after
  // the stat is noticed instead of being cut short.
  constexpr size_t kReadLimit = static_cast<size_t>(kMaxFileSize) + 1;
  std::string data;
  data.resize(std::min(kReadLimit, static_cast<size_t>(st.st_size) + 1));
  size_t filled = 0;
  for (;;) {
    if (filled == data.size()) {
      if (data.size() == kReadLimit) break;
      data.resize(std::min(kReadLimit, std::max(data.size() * 2, size_t{1} << 16)));
    }
    ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errors::Fail(errors::FromErrno("read " + path));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > static_cast<size_t>(kMaxFileSize)) return errors::Fail(tooLarge());
  data.resize(filled);
  return Decode(data);
}

errors::ErrorOr<Value> Decode(std::string_view bytes) {
  if (bytes.starts_with(kBinaryMagic)) return decodeBinary(bytes);
  size_t start = 0;
  while (start < bytes.size() && isLeadingFiller(static_cast<unsigned char>(bytes[start]))) ++start;
  std::string_view rest = bytes.substr(start);
  if (rest.starts_with('<')) return decodeXML(rest);
  return errors::Fail(ErrFormat);
}

errors::ErrorOr<Dictionary> Dict(const std::string& path) {
  SORVO_TRY_ASSIGN(Value top, ReadFile(path));
  if (Dictionary* d = std::get_if<Dictionary>(&top.v)) return std::move(*d);
  return errors::Fail(formatError("최상위 항목이 dict가 아닙니다"));
}

}  // namespace sorvo::plist
