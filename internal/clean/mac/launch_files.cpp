#include "internal/clean/mac/launch_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "internal/clean/guard.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/text.h"

namespace sorvo::clean {

namespace {

constexpr std::string_view kSuffix = ".plist";

// Programs on removable volumes may simply be unplugged: never judged.
bool judgeable(std::string_view program) { return program.starts_with('/') && !program.starts_with("/Volumes/"); }

// Interpreters whose job is the script they are given.
bool isInterpreter(std::string_view program) {
  static constexpr std::string_view shells[] = {
      "/bin/sh",  "/bin/bash",        "/bin/zsh",      "/bin/csh",      "/bin/tcsh",
      "/bin/ksh", "/usr/bin/python3", "/usr/bin/perl", "/usr/bin/ruby", "/usr/bin/osascript"};
  return std::find(std::begin(shells), std::end(shells), program) != std::end(shells);
}

std::optional<std::string> readLink(const std::string& path) {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return std::nullopt;
  buf.resize(static_cast<size_t>(n));
  return buf;
}

// Sets the entry's program from Program or ProgramArguments, and marks it
// broken when that program, or the script file an interpreter is given, is
// gone.
void judgeProgram(launchEntry& e) {
  const plist::Dictionary& d = *e.conf;
  const plist::Array* args = plist::Get<plist::Array>(d, "ProgramArguments");
  if (const std::string* program = plist::Get<std::string>(d, "Program"))
    e.program = *program;
  else if (args && !args->empty())
    if (const std::string* first = args->front().As<std::string>()) e.program = *first;
  if (!judgeable(e.program)) return;
  if (isGone(e.program)) {
    e.broken = true;
    return;
  }
  if (!isInterpreter(e.program) || !args || args->size() <= 1) return;
  for (size_t i = 1; i < args->size(); ++i) {
    const std::string* arg = (*args)[i].As<std::string>();
    if (!arg || *arg == "-c" || *arg == "-e") return;  // an inline script names no file
    if (arg->starts_with('-')) continue;
    if (judgeable(*arg)) {
      e.program = *arg;
      e.broken = isGone(*arg);
    }
    return;
  }
}

}  // namespace

bool launchLabelOK(std::string_view label) {
  auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (label.empty() || label.size() > 201 || !alnum(label.front())) return false;
  for (char c : label.substr(1))
    if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

bool isPresent(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isGone(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::vector<startupDir> startupDirs(const Env& env) {
  std::vector<startupDir> dirs{{"agent", joinPath({env.Home, "Library/LaunchAgents"}), false}};
  const std::string global = env.sysPath("Library/LaunchAgents");
  if (global != dirs.front().path) dirs.push_back({"global", global, true});
  dirs.push_back({"daemon", env.sysPath("Library/LaunchDaemons"), true});
  return dirs;
}

std::optional<startupDir> startupDirOf(const std::string& path, const Env& env) {
  if (!path.starts_with('/') || cleanPath(path) != path || !path.ends_with(kSuffix)) return std::nullopt;
  auto parent = realPath(dirName(path));
  if (!parent) return std::nullopt;
  for (startupDir& dir : startupDirs(env))
    if (resolvedPath(dir.path) == *parent) return std::move(dir);
  return std::nullopt;
}

std::optional<launchEntry> readLaunch(const std::string& path) {
  const std::string base = baseName(path);
  if (!base.ends_with(kSuffix) || isAppleName(lowerCase(base))) return std::nullopt;
  launchEntry e{.path = path, .label = base.substr(0, base.size() - kSuffix.size())};
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) != 0) return std::nullopt;
  if (S_ISLNK(lst.st_mode) && isGone(path)) {
    e.program = readLink(path).value_or("");
    e.broken = e.link = true;
    return e;
  }
  auto dict = plist::Dict(path);
  if (!dict) return std::nullopt;
  if (const std::string* label = plist::Get<std::string>(*dict, "Label")) e.label = *label;
  if (isAppleName(lowerCase(e.label))) return std::nullopt;
  e.conf = std::move(*dict);
  if (e.conf->empty()) {
    e.empty = true;
    return e;
  }
  judgeProgram(e);
  return e;
}

std::vector<launchEntry> launchEntries(const std::string& dir) {
  std::vector<launchEntry> entries;
  auto names = listNames(dir);
  if (!names) return entries;
  for (const std::string& name : *names)
    if (auto e = readLaunch(joinPath({dir, name}))) entries.push_back(std::move(*e));
  return entries;
}

errors::ErrorOr<startupCheck> checkStartup(const Env& env, const std::string& path) {
  auto dir = startupDirOf(path, env);
  if (!dir) return errors::Fail(errNotAllowed);
  auto entry = readLaunch(path);
  if (!entry || !entry->broken) return errors::Fail(errChanged);
  return startupCheck{dir->admin, std::move(entry->label)};
}

}  // namespace sorvo::clean
