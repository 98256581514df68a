#pragma once
// The file-writing side of the demo-home generators: folders, text and
// patterned files, links, and modification times applied once everything is
// written. The first failure is kept and ends nothing, so a generator writes
// what it can and reports what went wrong.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/sized_file.h"

namespace sorvo::demo {

enum class HomeSize { Small, Medium, Large };

class DemoTree {
 public:
  // A tree below the folder root; scale multiplies the counts of fill.
  DemoTree(std::string root, int scale) : home_(std::move(root)), scale_(scale) {}

  const std::string& error() const { return error_; }
  int64_t files() const { return files_; }

 protected:
  using Days = std::chrono::duration<int64_t, std::ratio<86400>>;

  std::string at(std::string_view rel) const { return home_ + "/" + std::string(rel); }

  void dir(std::string_view rel) { mkdirs(at(rel)); }

  void mkdirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec && error_.empty()) error_ = "mkdir " + path + ": " + ec.message();
  }

  void text(std::string_view rel, std::string_view content, int mode = 0644) {
    const std::string path = at(rel);
    mkdirs(std::filesystem::path(path).parent_path().string());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < content.size();) {
      ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      ok = n > 0;
      done += ok ? static_cast<size_t>(n) : 0;
    }
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    if (!ok && error_.empty()) error_ = "write " + path;
    ++files_;
  }

  // A file of exactly bytes bytes of a fixed pattern.
  void blob(std::string_view rel, size_t bytes) {
    std::string content(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) content[i] = static_cast<char>('a' + (i * 7 + rel.size()) % 26);
    text(rel, content);
  }

  // count files of about bytes each (varying a little, scaled by the home's
  // size) in the folder rel.
  void fill(std::string_view rel, int count, size_t bytes) {
    dir(rel);
    const int n = count * scale_;
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%04x.bin", i);
      blob(std::string(rel) + name, bytes + static_cast<size_t>((i * 2654435761u) % 4096));
    }
  }

  // A file of apparent bytes of which only allocated are on disk.
  void sized(std::string_view rel, off_t apparent, off_t allocated) {
    const std::string path = at(rel);
    mkdirs(std::filesystem::path(path).parent_path().string());
    if (!writeSized(path, apparent, allocated) && error_.empty()) error_ = "write " + path;
    ++files_;
  }

  void link(std::string_view target, std::string_view rel) {
    mkdirs(std::filesystem::path(at(rel)).parent_path().string());
    if (::symlink(std::string(target).c_str(), at(rel).c_str()) != 0 && error_.empty()) error_ = "symlink " + at(rel);
  }

  void desktop(std::string_view rel, std::string_view keys) {
    text(rel, "[Desktop Entry]\nVersion=1.0\n" + std::string(keys));
  }

  // Marks the tree at rel to be dated days ago once everything is written.
  void age(std::string_view rel, int days) { ages_.push_back({std::string(rel), days}); }

  void applyAges() {
    const auto now = std::chrono::system_clock::now();
    for (const auto& [rel, days] : ages_) {
      const auto when = now - Days(days);
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
      const timespec times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
      std::error_code ec;
      std::vector<std::string> paths{at(rel)};
      if (std::filesystem::is_directory(at(rel)))
        for (auto it = std::filesystem::recursive_directory_iterator(at(rel), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
          paths.push_back(it->path().string());
      for (const std::string& p : paths) ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }


  std::string home_;
  int scale_;
  std::string error_;
  int64_t files_ = 0;
  std::vector<std::pair<std::string, int>> ages_;
};

}  // namespace sorvo::demo
