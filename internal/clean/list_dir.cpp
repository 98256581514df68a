#include "internal/clean/list_dir.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

namespace sorvo::clean {

errors::Result<std::vector<std::string>> listNames(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return errors::Fail(errors::FromErrno("open " + dir));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int readErr = errno;
  ::closedir(d);
  if (readErr) return errors::Fail(errors::Sys(readErr, "read " + dir));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sorvo::clean
