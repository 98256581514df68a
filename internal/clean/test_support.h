#pragma once
// Helpers for the engine's tests: a fresh temporary folder per test, removed
// with everything in it when the test ends.

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>

#include "internal/errors/errors.h"

namespace sorvo::errors {
// Failure messages show an error by its text.
inline void PrintTo(const Error& err, std::ostream* os) {
  *os << (err ? "\"" + err.message() + "\"" : "no error");
}
}  // namespace sorvo::errors

namespace sorvo::clean::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvo-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    // Resolved, so that paths built here compare equal to resolved ones.
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Creates the folder rel and its parents; returns its path.
  std::string dir(const std::string& rel) const {
    std::filesystem::create_directories(*this / rel);
    return *this / rel;
  }
  // Creates the file rel (and its folder) holding text; returns its path.
  std::string file(const std::string& rel, const std::string& text = "x") const {
    std::filesystem::create_directories(std::filesystem::path(*this / rel).parent_path());
    std::ofstream(*this / rel) << text;
    return *this / rel;
  }

 private:
  std::string path_;
};

}  // namespace sorvo::clean::testing
