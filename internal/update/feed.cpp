#include "internal/update/feed.h"

#include <algorithm>
#include <cstdint>

#include "internal/update/version.h"

namespace sorvo::update {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr int64_t kMaxFileBytes = (int64_t{1} << 30) - 1;

}  // namespace

std::string_view fileEnding(std::string_view os) {
  if (os == "windows") return ".zip";
  if (os == "macos") return ".dmg";
  if (os == "linux") return ".appimage";
  return {};
}

bool safeManifestPath(std::string_view path) {
  if (path.empty() || path.size() > 160 || path.front() == '/') return false;
  if (path.find("..") != std::string_view::npos) return false;
  return std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '/';
  });
}

bool valid(const Feed& feed) {
  if (feed.App != "sorvo" || !validVersion(feed.Version)) return false;
  if (feed.Files.empty() || feed.Files.size() > 16) return false;
  return std::all_of(feed.Files.begin(), feed.Files.end(), [](const FeedFile& f) {
    std::string_view ending = fileEnding(f.OS);
    return !ending.empty() && safeManifestPath(f.File) && lower(f.File).ends_with(ending) && f.Size >= 1 &&
           f.Size <= kMaxFileBytes && f.SHA256.size() == 64 && std::all_of(f.SHA256.begin(), f.SHA256.end(), isHex);
  });
}

std::vector<File> downloads(const Feed& feed, std::string_view feedURL) {
  std::string_view base = feedURL.substr(0, feedURL.find_first_of("?#"));
  base = base.substr(0, base.rfind('/') + 1);
  std::vector<File> out;
  for (const FeedFile& f : feed.Files) {
    std::string_view path = f.File;
    out.push_back(File{.OS = f.OS,
                       .Name = std::string(path.substr(path.rfind('/') + 1)),
                       .URL = std::string(base) + f.File,
                       .Bytes = f.Size,
                       .SHA256 = lower(f.SHA256)});
  }
  return out;
}

}  // namespace sorvo::update
