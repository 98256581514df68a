#include "internal/update/bundle.h"

#include <filesystem>

#include "internal/plist/plist.h"

namespace sorvo::update {

namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& root, const fs::path& p) {
  const fs::path rel = p.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

// Whether the link at path, resolved the way the system would, ends up inside
// root. A link that cannot be resolved (a loop, an unreadable folder on the
// way) counts as leading outside.
bool linkStaysInside(const fs::path& root, const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec || target.is_absolute()) return false;
  // From the link's own folder: a link that leads nowhere yet still names a
  // place, and that place must be inside too.
  const fs::path resolved = fs::weakly_canonical(link.parent_path() / target, ec);
  return !ec && inside(root, resolved);
}

}  // namespace

bool selfContained(const std::string& app) {
  std::error_code ec;
  if (fs::symlink_status(app, ec).type() != fs::file_type::directory) return false;
  const fs::path root = fs::canonical(app, ec);
  if (ec) return false;
  // Links to folders are not entered: each is judged by where it leads.
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeErr;
    if (it->is_symlink(typeErr) && !linkStaysInside(root, it->path())) return false;
    if (typeErr) return false;
  }
  // A folder that cannot be read may hide anything.
  return !ec;
}

std::string bundleVersion(const std::string& app) {
  auto info = plist::Dict(app + "/Contents/Info.plist");
  if (!info) return {};
  for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"})
    if (const std::string* v = plist::Get<std::string>(*info, key)) return *v;
  return {};
}

}  // namespace sorvo::update
