#include "internal/clean/win/uninstall.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/text.h"

namespace sorvo::clean {

namespace {

constexpr std::pair<std::string_view, std::string_view> kUninstallLocations[] = {
    {"HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {"HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {"HKLM", "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words of s between runs of white space.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at < s.size();) {
    while (at < s.size() && isSpace(s[at])) ++at;
    size_t end = at;
    while (end < s.size() && !isSpace(s[end])) ++end;
    if (end > at) words.push_back(s.substr(at, end - at));
    at = end;
  }
  return words;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The first value of values named name (any case): its string or number.
const RegValue* valueNamed(const std::vector<RegValue>& values, std::string_view name) {
  for (const RegValue& v : values)
    if (lowerCase(v.Name) == lowerCase(name)) return &v;
  return nullptr;
}

std::string str(const std::vector<RegValue>& values, std::string_view name) {
  const RegValue* v = valueNamed(values, name);
  return v ? v->Str : std::string();
}

uint64_t num(const std::vector<RegValue>& values, std::string_view name) {
  const RegValue* v = valueNamed(values, name);
  return v ? v->Num : 0;
}

std::string_view trimQuotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// The folder an environment name stands for, or "" when unknown or unset.
std::string envFolder(const Env& env, std::string_view lowerName) {
  const WinPaths& w = env.Win;
  auto commonFiles = [](const std::string& base) { return base.empty() ? base : joinPath({base, "Common Files"}); };
  if (lowerName == "programfiles" || lowerName == "programw6432") return w.ProgramFiles;
  if (lowerName == "programfiles(x86)") return w.ProgramFilesX86;
  if (lowerName == "programdata" || lowerName == "allusersprofile") return w.ProgramData;
  if (lowerName == "appdata") return w.AppData;
  if (lowerName == "localappdata") return w.LocalAppData;
  if (lowerName == "userprofile") return env.Home;
  if (lowerName == "systemroot" || lowerName == "windir") return w.Windir;
  if (lowerName == "temp" || lowerName == "tmp") return env.Temp;
  if (lowerName == "commonprogramfiles") return commonFiles(w.ProgramFiles);
  if (lowerName == "commonprogramfiles(x86)") return commonFiles(w.ProgramFilesX86);
  return {};
}

bool isEnvNameChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '(' || c == ')'; }

// Where a program name ends in a command line without quotes: the first
// ".exe", ".com", ".bat" or ".cmd" (any case) followed by white space, a
// double quote or the end. npos when there is none; else the index just
// past the extension.
size_t programEnd(std::string_view text) {
  for (size_t at = text.find('.'); at != std::string_view::npos; at = text.find('.', at + 1)) {
    if (at + 4 > text.size()) break;
    const std::string ext = lowerCase(text.substr(at + 1, 3));
    if (ext != "exe" && ext != "com" && ext != "bat" && ext != "cmd") continue;
    const size_t end = at + 4;
    if (end == text.size() || isSpace(text[end]) || text[end] == '"') return end;
  }
  return std::string_view::npos;
}

// An icon location names its file and, after a comma, the icon's index in
// it ("C:\App\app.exe,0"); the index is not part of the file's name, and
// keeping it would take a program that is there for gone.
std::string withoutIconIndex(const std::string& icon) {
  const std::string_view text = trimSpace(icon);
  const size_t comma = text.rfind(',');
  if (comma == std::string_view::npos) return icon;
  std::string_view index = trimSpace(text.substr(comma + 1));
  if (index.starts_with('-')) index.remove_prefix(1);
  if (index.empty() || !std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return icon;
  return std::string(text.substr(0, comma));
}

const std::set<std::string, std::less<>>& companyWords() {
  static const std::set<std::string, std::less<>> words{
      "corporation",  "corp",        "inc",     "limited", "ltd",           "company",    "software",
      "technologies", "technology",  "systems", "group",   "international", "games",      "studio",
      "studios",      "electronics", "co",      "llc",     "gmbh",          "foundation", "project"};
  return words;
}

// The names of entries in dir, and of the subfolders of each entry that is a
// folder of fewer than 100 entries (a vendor folder holding its products).
void addProgramFolder(const std::string& dir, Installed& installed) {
  auto entries = listEntries(dir);
  if (!entries) return;
  for (const DirEntry& e : *entries) {
    installed.AddName(e.Name);
    auto inner = listEntries(joinPath({dir, e.Name}));
    if (!inner || inner->size() >= 100) continue;
    for (const DirEntry& sub : *inner)
      if (sub.isDir()) installed.AddName(sub.Name);
  }
}

}  // namespace

bool isDrivePath(std::string_view p) {
  return p.size() >= 3 && isAsciiLetter(p[0]) && p[1] == ':' && (p[2] == '\\' || p[2] == '/');
}

std::vector<uninstEntry> readUninstall(WinSystem& win) {
  std::vector<uninstEntry> entries;
  for (const auto& [root, location] : kUninstallLocations) {
    auto subs = win.RegSubkeys(std::string(root), std::string(location));
    if (!subs) continue;
    for (const std::string& sub : *subs) {
      const std::string key = std::string(location) + "\\" + sub;
      auto values = win.RegValues(std::string(root), key);
      if (!values) continue;
      const std::vector<RegValue>& v = *values;
      entries.push_back(uninstEntry{
          .Root = std::string(root),
          .Key = key,
          .Sub = sub,
          .DisplayName = std::string(trimSpace(str(v, "DisplayName"))),
          .Publisher = std::string(trimSpace(str(v, "Publisher"))),
          .UninstallString = str(v, "UninstallString"),
          .QuietCmd = str(v, "QuietUninstallString"),
          .InstallLocation = std::string(trimQuotes(trimSpace(str(v, "InstallLocation")))),
          .Icon = str(v, "DisplayIcon"),
          .WindowsInstaller = num(v, "WindowsInstaller") == 1,
          .SysComp = num(v, "SystemComponent") == 1,
          .ParentKey = str(v, "ParentKeyName"),
          .EstimatedKB = num(v, "EstimatedSize"),
      });
    }
  }
  return entries;
}

std::string_view lastPart(std::string_view p) {
  const size_t at = p.find_last_of("\\/");
  return at == std::string_view::npos ? p : p.substr(at + 1);
}

std::string uninstallCommand(const uninstEntry& entry) {
  std::string cmd(trimSpace(entry.UninstallString));
  const std::string lower = lowerCase(cmd);
  if (lower.find("msiexec") == std::string::npos) return cmd;
  // "/I{product}" repairs or installs the package; "/X{product}" removes it.
  std::string out;
  for (size_t at = 0; at < cmd.size();) {
    if (lower[at] == '/' && at + 1 < cmd.size() && lower[at + 1] == 'i') {
      size_t brace = at + 2;
      while (brace < cmd.size() && (cmd[brace] == ' ' || cmd[brace] == '\t')) ++brace;
      if (brace < cmd.size() && cmd[brace] == '{') {
        out += "/X{";
        at = brace + 1;
        continue;
      }
    }
    out += cmd[at++];
  }
  return out;
}

bool winNeedsAdmin(const Env& env, const std::string& path) {
  const WinPaths& w = env.Win;
  const std::string lower = lowerCase(path);
  for (const std::string* dir : {&w.ProgramFiles, &w.ProgramFilesX86, &w.ProgramData, &w.Windir, &w.CommonStartMenu,
                                 &w.PublicDesktop}) {
    if (dir->empty()) continue;
    const std::string d = lowerCase(*dir);
    if (lower == d) return true;
    if (lower.size() > d.size() && lower.starts_with(d) && (lower[d.size()] == '/' || lower[d.size()] == '\\'))
      return true;
  }
  return false;
}

std::string expandWinEnv(const Env& env, const std::string& text) {
  std::string out;
  size_t done = 0;  // text before this is in out
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
    size_t end = at + 1;
    while (end < text.size() && isEnvNameChar(text[end])) ++end;
    if (end == at + 1 || end >= text.size() || text[end] != '%') continue;
    const std::string folder = envFolder(env, lowerCase(std::string_view(text).substr(at + 1, end - at - 1)));
    // An unknown name keeps its percent signs, and the search goes on after
    // the closing one.
    out.append(text, done, at - done);
    out += folder.empty() ? text.substr(at, end + 1 - at) : folder;
    done = end + 1;
    at = end;
  }
  out.append(text, done);
  return out;
}

std::string cmdExe(const Env& env, const std::string& commandLine) {
  const std::string expanded = expandWinEnv(env, commandLine);
  const std::string_view text = trimSpace(expanded);
  std::string_view program, rest;
  if (text.starts_with('"')) {
    const size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return {};
    program = text.substr(1, close - 1);
    rest = text.substr(close + 1);
  } else if (const size_t end = programEnd(text); end != std::string_view::npos) {
    program = text.substr(0, end);
    rest = text.substr(std::min(end + 1, text.size()));
  } else {
    program = text;
  }
  program = trimSpace(program);
  if (const std::string last = lowerCase(lastPart(program)); last == "rundll32.exe" || last == "rundll32") {
    std::string_view lib = trimSpace(rest);
    if (lib.starts_with('"')) lib.remove_prefix(1);
    lib = trimSpace(lib.substr(0, lib.find_first_of("\",")));
    program = lib;
  }
  if (isDrivePath(program) || program.starts_with('/')) return std::string(program);
  return {};
}

bool missing(const std::string& path) {
  if (path.empty() || path.starts_with("\\\\")) return false;
  const bool drive = isDrivePath(path);
  if (!drive && !path.starts_with('/')) return false;
  struct stat st {};
  if (drive && ::stat(path.substr(0, 3).c_str(), &st) != 0) return false;
  // Windows takes either slash as the separator, so a path of the simulated
  // system written with backslashes names the same host file as with slashes.
  std::string host = path;
  if (!drive) std::replace(host.begin(), host.end(), '\\', '/');
  return ::stat(host.c_str(), &st) != 0 && errno == ENOENT;
}

bool gone(const Env& env, const std::string& path) {
  if (const std::string windir = lowerCase(env.Win.Windir); !windir.empty()) {
    const std::string lower = lowerCase(path);
    if (lower.size() > windir.size() && lower.starts_with(windir) &&
        (lower[windir.size()] == '/' || lower[windir.size()] == '\\'))
      return false;
  }
  if (!missing(path)) return false;
  return lowerCase(path).ends_with(".exe") || missing(path + ".exe");
}

bool brokenEntry(const Env& env, const uninstEntry& e) {
  if (e.DisplayName.empty() || e.WindowsInstaller || e.SysComp || !e.ParentKey.empty()) return false;
  if (lowerCase(e.UninstallString).find("msiexec") != std::string::npos) return false;
  if (!gone(env, cmdExe(env, e.UninstallString))) return false;
  if (!e.InstallLocation.empty() && !gone(env, expandWinEnv(env, e.InstallLocation))) return false;
  const std::string icon = cmdExe(env, withoutIconIndex(e.Icon));
  return icon.empty() || gone(env, icon);
}

void addWinInstalled(const Env& env, WinSystem& win, Installed& installed) {
  for (const uninstEntry& e : readUninstall(win)) {
    if (brokenEntry(env, e)) continue;
    installed.AddName(e.DisplayName);
    installed.AddName(e.Publisher);
    for (std::string_view word : fields(e.Publisher)) {
      const std::string norm = normName(word);
      if (norm.size() > 3 && !companyWords().contains(norm)) installed.AddName(word);
    }
    if (!e.InstallLocation.empty()) {
      std::string_view loc = e.InstallLocation;
      while (!loc.empty() && (loc.back() == '\\' || loc.back() == '/')) loc.remove_suffix(1);
      installed.AddName(lastPart(loc));
    }
    if (const std::string icon = cmdExe(env, e.Icon); !icon.empty()) {
      std::string_view dir = icon;
      const size_t at = dir.find_last_of("\\/");
      dir = at == std::string_view::npos ? std::string_view() : dir.substr(0, at);
      installed.AddName(lastPart(dir));
    }
  }
  for (const std::string& dir :
       {env.Win.ProgramFiles, env.Win.ProgramFilesX86,
        env.Win.LocalAppData.empty() ? std::string() : joinPath({env.Win.LocalAppData, "Programs"})})
    if (!dir.empty()) addProgramFolder(dir, installed);
  auto packages = win.Packages();
  if (!packages) return;
  for (const AppxPackage& p : *packages) {
    installed.AddName(p.Name);
    if (p.Name.find('.', 1) != std::string::npos)
      installed.AddName(std::string_view(p.Name).substr(p.Name.rfind('.') + 1));
  }
}

}  // namespace sorvo::clean
