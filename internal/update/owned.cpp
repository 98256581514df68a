#include "internal/update/owned.h"

#include <cerrno>
#include <filesystem>

#include "internal/clean/guard.h"
#include "internal/clean/fs/remove_tree.h"

namespace sorvo::update {

std::string resolvedParent(const std::string& path) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::canonical(p.parent_path(), ec);
  if (ec) return p.string();
  return (parent / p.filename()).string();
}

errors::Error removeOwned(const std::string& path) {
  const std::string target = resolvedParent(path);
  const clean::Guard guard({}, {}, {target});
  auto held = guard.Hold(target);
  errors::Error err = held ? clean::removeTree(*held) : held.error();
  if (errors::IsErrno(err, ENOENT)) return {};
  return err;
}

}  // namespace sorvo::update
