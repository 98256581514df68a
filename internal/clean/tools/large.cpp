#include "internal/clean/tools/large.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <nlohmann/json.hpp>

#include "internal/clean/engine.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/fs/walk.h"
#include "internal/clean/text.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

using json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 14> kInstallerExts{
    ".dmg", ".pkg", ".mpkg", ".iso",  ".exe",  ".msi",        ".msix",
    ".msixbundle", ".appx", ".appimage", ".deb", ".rpm", ".flatpakref", ".snap",
};

constexpr std::array<std::string_view, 19> kPackageExts{
    ".app",     ".photoslibrary", ".musiclibrary", ".tvlibrary",    ".fcpbundle",    ".imovielibrary", ".logicx",
    ".band",    ".aplibrary",     ".lrlibrary",    ".lrdata",       ".bundle",       ".framework",     ".xcarchive",
    ".xcodeproj", ".xcworkspace", ".photolibrary", ".theater",      ".rtfd",
};

// The part of name from its last ".", in lower case; "" without one.
std::string extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lowerCase(name.substr(dot));
}

template <size_t N>
bool listed(const std::array<std::string_view, N>& table, const std::string& ext) {
  return !ext.empty() && std::find(table.begin(), table.end(), ext) != table.end();
}

std::string childPath(const std::string& dir, std::string_view name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

// One folder being walked: its listing in lexical order and how far the walk
// has come through it.
struct Frame {
  std::string path;
  std::string entries;          // readEntries' form: type byte, name, NUL
  std::vector<uint32_t> order;  // offsets of the names, sorted
  size_t next = 0;
};

// The folder open at fd listed in lexical order; false when it cannot be read.
bool listFolder(int fd, Frame& frame) {
  if (readEntries(fd, frame.entries)) return false;
  const char* base = frame.entries.data();
  for (size_t at = 0; at < frame.entries.size();) {
    frame.order.push_back(static_cast<uint32_t>(at + 1));
    at += 1 + std::strlen(base + at + 1) + 1;
  }
  std::sort(frame.order.begin(), frame.order.end(),
            [base](uint32_t a, uint32_t b) { return std::strcmp(base + a, base + b) < 0; });
  return true;
}

// The walk over every root of one scan: folders are entered relative to
// their open parent without following links, and one budget of entries
// serves all roots.
class LargeWalk {
 public:
  LargeWalk(std::string downloads, std::string home, int64_t now)
      : downloads_(std::move(downloads)), home_(std::move(home)), now_(now) {}

  void walkRoot(const std::string& root);

  std::vector<LargeFile> installers, large;

 private:
  // Counts one entry; false once the budget is spent.
  bool count() { return ++seen_ <= kLargeBudget; }
  void consider(const std::string& dir, const char* name, const struct stat& st);

  const std::string downloads_;
  const std::string home_;
  const int64_t now_;
  int64_t seen_ = 0;
};

void LargeWalk::walkRoot(const std::string& root) {
  struct stat st {};
  if (!count() || ::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  errors::ErrorOr<int> fd = openFolder(AT_FDCWD, root, st);
  if (!fd) return;
  FolderStack stack;
  stack.push(*fd, idOf(st), root);
  std::vector<Frame> frames(1);
  frames[0].path = root;
  if (!listFolder(stack.top().fd, frames[0])) return;
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next == frame.order.size()) {
      frames.pop_back();
      // A folder above that cannot be reopened as itself ends this root.
      if (!frames.empty() && stack.ascend()) return;
      continue;
    }
    const uint32_t at = frame.order[frame.next++];
    unsigned char type = static_cast<unsigned char>(frame.entries[at - 1]);
    const char* name = frame.entries.data() + at;
    if (!count()) return;
    if (name[0] == '.') continue;
    struct stat est {};
    bool looked = false;
    if (type == DT_UNKNOWN || type == DT_REG) {
      if (::fstatat(stack.top().fd, name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
      looked = true;
      type = S_ISDIR(est.st_mode) ? DT_DIR : S_ISREG(est.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_REG) {
      consider(frame.path, name, est);
      continue;
    }
    if (type != DT_DIR || isPassedOverFolder(name)) continue;
    Frame child;
    child.path = childPath(frame.path, name);
    if (stack.descend(Subfolder{name, looked ? std::optional(idOf(est)) : std::nullopt})) continue;
    if (!listFolder(stack.top().fd, child)) {
      if (stack.ascend()) return;
      continue;
    }
    frames.push_back(std::move(child));
  }
}

void LargeWalk::consider(const std::string& dir, const char* name, const struct stat& st) {
  const int64_t apparent = st.st_size;
  const bool installer = dir == downloads_ && hasInstallerExtension(name) && now_ - st.st_mtime >= kInstallerAge;
  if (!installer && apparent < kLargeApparent) return;
  const int64_t size = static_cast<int64_t>(st.st_blocks) * 512;
  // Most of such a file is holes, or its content is elsewhere: moving it
  // would give back little.
  if (!installer && size < kLargeAllocated) return;
  (installer ? installers : large)
      .push_back(LargeFile{.Name = name,
                           .Path = childPath(dir, name),
                           .Dir = tildePath(dir, home_),
                           .Size = size,
                           .Modified = static_cast<int64_t>(st.st_mtime),
                           .raw = apparent});
}

LargeGroup finished(std::string id, std::string_view name, std::string_view desc, std::vector<LargeFile> files) {
  // Ties broken by path, so that equal sizes list the same way every time.
  std::sort(files.begin(), files.end(), [](const LargeFile& a, const LargeFile& b) {
    return a.Size != b.Size ? a.Size > b.Size : a.Path < b.Path;
  });
  LargeGroup g{.ID = std::move(id), .Name = i18n::T(name), .Desc = i18n::T(desc)};
  if (files.size() > kLargeShown) {
    g.More = static_cast<int64_t>(files.size() - kLargeShown);
    files.resize(kLargeShown);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    files[i].ID = g.ID + "/" + std::to_string(i);
    g.Size += files[i].Size;
  }
  g.Files = std::move(files);
  return g;
}

}  // namespace

bool hasInstallerExtension(std::string_view name) { return listed(kInstallerExts, extension(name)); }

bool isPassedOverFolder(std::string_view name) {
  if (name.starts_with('.')) return true;
  const std::string lower = lowerCase(name);
  return lower == "node_modules" || lower == "$recycle.bin" || listed(kPackageExts, extension(name));
}

LargeRoots Engine::largeRoots() const {
  LargeRoots out;
  if (!Large) return out;
  const LargeFolders folders = Large(Env);
  // The home is never searched as a whole, by its own name or through a link.
  const std::string home = cleanPath(Env.Home), realHome = resolvedPath(Env.Home);
  for (const std::string& candidate : folders.candidates) {
    if (candidate.empty()) continue;
    errors::ErrorOr<std::string> real = realPath(cleanPath(candidate));
    struct stat st {};
    if (!real || ::stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (*real == home || *real == realHome) continue;
    if (std::find(out.roots.begin(), out.roots.end(), *real) != out.roots.end()) continue;
    out.roots.push_back(std::move(*real));
  }
  if (!folders.downloads.empty()) out.downloads = resolvedPath(folders.downloads);
  return out;
}

LargeReport Engine::ScanLarge() {
  LargeRoots where = largeRoots();
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(Env.Now().time_since_epoch()).count();
  LargeWalk walk(where.downloads, Env.Home, now);
  LargeReport report;
  for (const std::string& root : where.roots) {
    report.Folders.push_back(tildePath(root, Env.Home));
    walk.walkRoot(root);
  }
  report.Groups.push_back(finished("installer", "오래된 설치 파일",
                                   "다운로드 폴더에서 30일 이상 지난 설치 파일입니다. 설치를 마쳤으면 삭제해도 됩니다.",
                                   std::move(walk.installers)));
  report.Groups.push_back(finished("large", "큰 파일", "500MB 이상인 파일입니다. 필요한 파일인지 확인한 후 선택하세요.",
                                   std::move(walk.large)));
  for (const LargeGroup& g : report.Groups) report.Total += g.Size;
  report.roots = std::move(where.roots);
  report.ID = newReportID();
  return report;
}

void to_json(json& j, const LargeFile& f) {
  j = json{{"id", f.ID},     {"name", f.Name},         {"path", f.Path},
           {"dir", f.Dir},   {"size", f.Size},         {"modified", f.Modified}};
}

void to_json(json& j, const LargeGroup& g) {
  j = json{{"id", g.ID}, {"name", g.Name}, {"desc", g.Desc}, {"files", json::array()}, {"size", g.Size}};
  for (const LargeFile& f : g.Files) j["files"].push_back(f);
  if (g.More) j["more"] = g.More;
}

void to_json(json& j, const LargeReport& r) {
  j = json{{"id", r.ID}, {"groups", json::array()}, {"total", r.Total}, {"folders", r.Folders}};
  for (const LargeGroup& g : r.Groups) j["groups"].push_back(g);
}

void to_json(json& j, const LargeResult& r) {
  j = json{{"trashed", r.Trashed}, {"bytes", r.Bytes}, {"failed", json::array()}};
  for (const Skip& s : r.Failed) j["failed"].push_back(s);
}

}  // namespace sorvo::clean
