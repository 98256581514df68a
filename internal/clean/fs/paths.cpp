#include "internal/clean/fs/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace sorvo::clean {

std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> kept;
  while (!p.empty()) {
    const size_t slash = p.find('/');
    const std::string_view part = p.substr(0, slash);
    p.remove_prefix(slash == std::string_view::npos ? p.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined.empty() ? std::string() : cleanPath(joined);
}

std::string baseName(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  auto slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string dirName(std::string_view p) {
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return cleanPath(p.substr(0, slash + 1));
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isInside(std::string_view path, std::string_view dir) {
  if (dir == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

errors::ErrorOr<std::string> absPath(std::string_view p) {
  if (!p.empty() && p.front() == '/') return cleanPath(p);
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return errors::Fail(errors::FromErrno("getwd"));
  return joinPath({cwd.get(), p});
}

errors::ErrorOr<std::string> realPath(const std::string& p) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
  if (!real) return errors::Fail(errors::FromErrno("resolve " + p));
  return std::string(real.get());
}

std::string resolvedPath(const std::string& p) {
  auto real = realPath(p);
  return cleanPath(real ? *real : p);
}

namespace {

// The longest leading part of p that resolves, resolved, and the rest.
std::pair<std::string, std::string> resolvedLead(const std::string& p) {
  std::string head = cleanPath(p), tail;
  errors::ErrorOr<std::string> real = realPath(head);
  while (!real && head != "/" && head != ".") {
    tail = joinPath({baseName(head), tail});
    head = dirName(head);
    real = realPath(head);
  }
  return {real ? *real : head, tail};
}

}  // namespace

std::string resolvedAhead(const std::string& p) {
  auto [head, tail] = resolvedLead(p);
  return joinPath({head, tail});
}

bool liesInside(const std::string& path, const std::string& home) {
  auto [head, tail] = resolvedLead(path);
  // The first part that did not resolve must be missing: one that is there
  // but cannot be resolved leads nobody knows where.
  struct stat st {};
  if (!tail.empty() && (::lstat(joinPath({head, std::string_view(tail).substr(0, tail.find('/'))}).c_str(), &st) == 0 || errno != ENOENT)) return false;
  const std::string full = joinPath({head, tail});
  const std::string dir = resolvedPath(home);
  return dir != "/" && full.size() > dir.size() && full.starts_with(dir) && full[dir.size()] == '/';
}

}  // namespace sorvo::clean
