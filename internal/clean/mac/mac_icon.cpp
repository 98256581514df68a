// Application icons as small PNG pictures, converted by sips once per bundle
// and kept for the life of the process.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "internal/clean/mac/mac_system.h"
#include "internal/clean/fs/paths.h"
#include "internal/plist/plist.h"

namespace sorvo::clean {

namespace {

using namespace std::chrono_literals;

// Bundle path -> PNG bytes, empty for a bundle without an icon. Two requests
// for the same icon at once may both convert it; the answers are the same.
struct IconCache {
  std::mutex mu;
  std::map<std::string, std::string, std::less<>> png;
};

IconCache& iconCache() {
  static IconCache cache;
  return cache;
}

// A converted icon of 64 pixels is a few kilobytes; anything far larger is
// not sips's answer.
constexpr off_t kLargestIcon = 8 << 20;

// The icon file the bundle's Info.plist names, or "" when it has none.
std::string iconFile(const std::string& bundle) {
  auto info = plist::Dict(joinPath({bundle, "Contents/Info.plist"}));
  if (!info) return {};
  const std::string* named = plist::Get<std::string>(*info, "CFBundleIconFile");
  std::string name = named && !named->empty() ? *named : "AppIcon";
  name = baseName(name);
  if (name.find('.') == std::string::npos) name += ".icns";
  std::string icon = joinPath({bundle, "Contents/Resources", name});
  struct stat st {};
  return ::stat(icon.c_str(), &st) == 0 ? icon : std::string();
}

// An empty file for sips to write into, removed when this goes.
class TempPNG {
 public:
  TempPNG() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string pattern = (dir / "sorvo-icon-XXXXXX.png").string();
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return;
    ::close(fd);
    path_ = std::move(pattern);
  }
  ~TempPNG() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempPNG(const TempPNG&) = delete;
  TempPNG& operator=(const TempPNG&) = delete;

  const std::string& path() const { return path_; }  // "" when none could be made

  std::string contents() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || st.st_size > kLargestIcon) return {};
    std::ifstream in(path_, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  }

 private:
  std::string path_;
};

}  // namespace

std::string macSystem::AppIcon(const std::string& path) {
  IconCache& cache = iconCache();
  {
    std::lock_guard lock(cache.mu);
    if (auto it = cache.png.find(path); it != cache.png.end()) return it->second;
  }
  std::string png;
  if (const std::string icon = iconFile(path); !icon.empty()) {
    TempPNG out;
    if (!out.path().empty()) {
      (void)runTool(10s, "/usr/bin/sips", {"-s", "format", "png", "-Z", "64", icon, "--out", out.path()});
      png = out.contents();
    }
  }
  std::lock_guard lock(cache.mu);
  cache.png.emplace(path, png);
  return png;
}

}  // namespace sorvo::clean
