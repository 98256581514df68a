#include "internal/clean/win/fake_win.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "internal/clean/fs/paths.h"
#include "internal/clean/guard.h"
#include "internal/clean/system.h"
#include "internal/clean/text.h"

namespace sorvo::clean {

namespace {

std::string_view trimBackslashes(std::string_view s) {
  while (!s.empty() && s.front() == '\\') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\\') s.remove_suffix(1);
  return s;
}

std::string lastComponent(std::string_view path) {
  const size_t at = path.rfind('\\');
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

TimePoint nowIfZero(TimePoint t) { return t == TimePoint{} ? std::chrono::system_clock::now() : t; }

// The folder name of dir, made (mode 0755) when missing, opened without
// following a link; -1 with errno set when it cannot be.
int openOrMakeFolder(int dir, const std::string& name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::openat(dir, name.c_str(), kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return ::openat(dir, name.c_str(), kFlags);
}

errors::Error writeAll(int fd, const std::string& file, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errors::FromErrno("write " + file);
    at += static_cast<size_t>(n);
  }
  return {};
}

// Writes text to a new file at file, inside the folder home (made when
// missing). Every folder from home down is opened relative to the one above
// without following a link, and the file is created relative to the last one,
// never over an entry that is there: a link planted anywhere on the way, or
// where the file goes, fails the export instead of sending it, or a
// truncation, to wherever the link points.
errors::Error writeNewInside(const std::string& home, const std::string& file, std::string_view text) {
  if (file.find('\0') != std::string::npos || cleanPath(file) != file || !isInside(file, home))
    return errors::Wrap(errNotAllowed, file);
  SORVO_TRY(mkdirAll(home, 0755));
  SORVO_TRY_ASSIGN(const std::string top, realPath(home));
  int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errors::FromErrno("open " + top);
  const std::string_view below = std::string_view(file).substr(home == "/" ? 1 : home.size() + 1);
  const std::vector<std::string_view> parts = split(below, '/');
  std::string reached = home;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name(parts[i]);
    reached = joinPath({reached, name});
    const int next = openOrMakeFolder(dir, name);
    const int err = errno;
    ::close(dir);
    if (next < 0) return errors::Sys(err, "open " + reached);
    dir = next;
  }
  const std::string name(parts.back());
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    errors::Error err = errors::FromErrno("create " + file);
    ::close(dir);
    return err;
  }
  errors::Error err = writeAll(fd, file, text);
  if (::close(fd) != 0 && !err) err = errors::FromErrno("close " + file);
  // A half-written export is no backup.
  if (err) ::unlinkat(dir, name.c_str(), 0);
  ::close(dir);
  return err;
}

}  // namespace

std::string fkey(const std::string& root, const std::string& key) {
  return lowerCase(root) + "\\" + lowerCase(trimBackslashes(key));
}

std::shared_ptr<FakeWin> NewFakeWin() { return std::make_shared<FakeWin>(); }

FakeWin::fakeKey& FakeWin::ensure(const std::string& root, const std::string& key, TimePoint time) {
  time = nowIfZero(time);
  const std::vector<std::string_view> parts = split(trimBackslashes(key), '\\');
  fakeKey* last = nullptr;
  std::string prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) prefix += '\\';
    prefix += parts[i];
    const std::string folded = fkey(root, prefix);
    auto [it, fresh] = keys.try_emplace(folded, fakeKey{.values = {}, .mod = time});
    if (fresh) names[folded] = prefix;
    last = &it->second;
  }
  last->mod = time;
  return *last;
}

errors::Error FakeWin::needAdmin(const std::string& root) {
  std::lock_guard lock(mu);
  return root == "HKLM" && !Admin ? errNeedAdmin : errors::Error{};
}

void FakeWin::SetValue(const std::string& root, const std::string& key, TimePoint time, const std::string& name,
                       uint32_t type, const std::string& str, uint64_t num, const std::vector<uint8_t>& bin) {
  std::lock_guard lock(mu);
  ensure(root, key, time).values[lowerCase(name)] =
      RegValue{.Name = name, .Type = type, .Str = str, .Num = num, .Bin = bin};
}

void FakeWin::AddKey(const std::string& root, const std::string& key, TimePoint time) {
  std::lock_guard lock(mu);
  ensure(root, key, time);
}

bool FakeWin::HasKey(const std::string& root, const std::string& key) {
  std::lock_guard lock(mu);
  return keys.contains(fkey(root, key));
}

errors::Error FakeWin::EmptyRecycleBin() {
  std::lock_guard lock(mu);
  Emptied = true;
  BinSize = 0;
  BinCount = 0;
  return {};
}

bool FakeWin::IsAdmin() {
  std::lock_guard lock(mu);
  return Admin;
}

errors::ErrorOr<std::vector<AppxPackage>> FakeWin::Packages() {
  std::lock_guard lock(mu);
  return Pkgs;
}

WinSystem::Bin FakeWin::RecycleBin() {
  std::lock_guard lock(mu);
  return {BinSize, BinCount};
}

errors::Error FakeWin::RegBackup(const std::string& root, const std::string& key, const std::string& file) {
  {
    std::lock_guard lock(mu);
    if (!keys.contains(fkey(root, key))) return errNotFound;
  }
  const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[" + root + "\\" + key + "]\r\n";
  return writeNewInside(BackupHome.empty() ? "/" : BackupHome, file, text);
}

errors::Error FakeWin::RegCreateKey(const std::string& root, const std::string& key) {
  SORVO_TRY(needAdmin(root));
  AddKey(root, key, {});
  return {};
}

errors::Error FakeWin::RegDeleteKey(const std::string& root, const std::string& key) {
  SORVO_TRY(needAdmin(root));
  return eraseKey(root, key);
}

errors::Error FakeWin::eraseKey(const std::string& root, const std::string& key) {
  std::lock_guard lock(mu);
  const std::string folded = fkey(root, key);
  if (!keys.contains(folded)) return errNotFound;
  const std::string below = folded + "\\";
  std::erase_if(keys, [&](const auto& kv) { return kv.first == folded || kv.first.starts_with(below); });
  std::erase_if(names, [&](const auto& kv) { return kv.first == folded || kv.first.starts_with(below); });
  return {};
}

errors::Error FakeWin::RegDeleteValue(const std::string& root, const std::string& key, const std::string& name) {
  SORVO_TRY(needAdmin(root));
  std::lock_guard lock(mu);
  auto k = keys.find(fkey(root, key));
  if (k == keys.end() || k->second.values.erase(lowerCase(name)) == 0) return errNotFound;
  return {};
}

TimePoint FakeWin::RegKeyTime(const std::string& root, const std::string& key) {
  std::lock_guard lock(mu);
  auto k = keys.find(fkey(root, key));
  return k == keys.end() ? TimePoint{} : k->second.mod;
}

errors::Error FakeWin::RegSetBinary(const std::string& root, const std::string& key, const std::string& name,
                                    const std::vector<uint8_t>& data) {
  SORVO_TRY(needAdmin(root));
  SetValue(root, key, {}, name, kRegBinary, {}, 0, data);
  return {};
}

errors::Error FakeWin::RegSetDWORD(const std::string& root, const std::string& key, const std::string& name,
                                   uint32_t value) {
  SORVO_TRY(needAdmin(root));
  SetValue(root, key, {}, name, kRegDWORD, {}, value, {});
  return {};
}

errors::ErrorOr<std::vector<std::string>> FakeWin::RegSubkeys(const std::string& root, const std::string& key) {
  std::lock_guard lock(mu);
  const std::string folded = fkey(root, key);
  if (!keys.contains(folded)) return errors::Fail(errNotFound);
  const std::string below = folded + "\\";
  std::vector<std::string> subs;
  // Folded names sort so that every key below this one follows it directly.
  for (auto it = keys.lower_bound(below); it != keys.end() && it->first.starts_with(below); ++it)
    if (it->first.find('\\', below.size()) == std::string::npos) subs.push_back(lastComponent(names[it->first]));
  std::sort(subs.begin(), subs.end());
  return subs;
}

errors::ErrorOr<std::vector<RegValue>> FakeWin::RegValues(const std::string& root, const std::string& key) {
  std::lock_guard lock(mu);
  auto k = keys.find(fkey(root, key));
  if (k == keys.end()) return errors::Fail(errNotFound);
  std::vector<RegValue> values;
  for (const auto& [_, v] : k->second.values) values.push_back(v);
  std::sort(values.begin(), values.end(), [](const RegValue& a, const RegValue& b) { return a.Name < b.Name; });
  return values;
}

errors::Error FakeWin::RemovePackage(const std::string& fullName, bool allUsers) {
  std::lock_guard lock(mu);
  if (allUsers && !Admin) return errNeedAdmin;
  auto it = std::find_if(Pkgs.begin(), Pkgs.end(), [&](const AppxPackage& p) { return p.FullName == fullName; });
  if (it == Pkgs.end()) return errNotFound;
  Pkgs.erase(it);
  Removed.push_back(fullName);
  return {};
}

errors::Error FakeWin::RemoveProvisioned(const std::string& name) {
  std::lock_guard lock(mu);
  if (!Admin) return errNeedAdmin;
  Removed.push_back("provisioned:" + name);
  return {};
}

errors::Error FakeWin::RunWait(const std::string& commandLine) {
  std::function<void()> effect;
  {
    std::lock_guard lock(mu);
    Ran.push_back(commandLine);
    if (auto it = RunEffects.find(commandLine); it != RunEffects.end()) effect = it->second;
  }
  // Outside the lock: the action may itself call the simulated system.
  if (effect) effect();
  return RunErr;
}

}  // namespace sorvo::clean
