#include "internal/clean/linux/desktop.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "internal/clean/fs/list_dir.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/system.h"
#include "internal/clean/text.h"

namespace sorvo::clean {

namespace {

// A line longer than this ends the reading, as a line scanner's buffer
// would: what came before it stands, nothing after it is read.
constexpr size_t kLineLimit = 64 * 1024;

bool equalFold(std::string_view a, std::string_view b) { return lowerCase(a) == lowerCase(b); }

// Programs that run a script or another program: their name says nothing
// about whether what they run is still there.
bool isInterpreter(std::string_view base) {
  for (std::string_view name : {"zsh", "bash", "sh", "dash", "python", "python3", "perl", "ruby", "osascript",
                                "(null)", ""})
    if (base == name) return true;
  return false;
}

bool isEnv(std::string_view arg) { return arg == "env" || arg == "/usr/bin/env"; }

// NAME=value, as env and the shell take it: the value may well be a path
// (LD_LIBRARY_PATH=/opt/app/lib). Other words with "=" but no "/" are
// passed over too, as they can be no program path.
bool isAssignment(std::string_view arg) {
  const size_t eq = arg.find('=');
  if (eq == std::string_view::npos) return false;
  if (arg.find('/') == std::string_view::npos) return true;
  auto identifier = [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); };
  return eq > 0 && !std::isdigit(static_cast<unsigned char>(arg[0])) &&
         std::all_of(arg.begin(), arg.begin() + static_cast<std::ptrdiff_t>(eq), identifier);
}

// env's options that take the next argument as their value.
bool envOptionWithValue(std::string_view arg) {
  return arg == "-u" || arg == "--unset" || arg == "-C" || arg == "--chdir" || arg == "-S";
}

// Whether path names nothing. Failures other than "no such file" count as
// present, since they cannot tell.
bool missing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// A value with the format's string escapes \s, \n, \t, \r and \\ turned
// into what they stand for. Any other backslash stays as written: it may be
// a list's "\;" or the Exec quoting's own escape, read by whoever reads
// that value further.
std::string unescapeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (const char c = value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += c;
    }
  }
  return out;
}

bool within(std::string_view path, std::string_view dir) {
  if (dir.empty()) return false;
  if (dir == "/") return true;
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

}  // namespace

std::string desktopEntry::get(const std::string& key) const {
  auto it = keys.find(key);
  return it == keys.end() ? std::string() : it->second;
}

bool desktopEntry::enabled() const {
  return !equalFold(get("Hidden"), "true") && !equalFold(get("X-GNOME-Autostart-enabled"), "false");
}

bool desktopEntry::isApplication() const {
  const std::string type = get("Type");
  return type.empty() || type == "Application";
}

bool desktopEntry::showIn(const std::vector<std::string>& desktops) const {
  // A list value: items ended by ";", a semicolon within one escaped "\;".
  auto names = [this](const std::string& key) {
    std::vector<std::string> list(1);
    const std::string value = get(key);
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';')
        list.back() += value[++i];
      else if (value[i] == ';')
        list.emplace_back();
      else
        list.back() += value[i];
    }
    return list;
  };
  const std::vector<std::string> only = names("OnlyShowIn"), never = names("NotShowIn");
  for (const std::string& desktop : desktops) {
    if (std::find(only.begin(), only.end(), desktop) != only.end()) return true;
    if (std::find(never.begin(), never.end(), desktop) != never.end()) return false;
  }
  return !keys.contains("OnlyShowIn");
}

bool desktopEntry::brokenIn(const Env& env) {
  if (!isApplication()) return false;
  // TryExec is a plain path or name; one holding a field code, a variable
  // or a command substitution cannot be judged, like such an Exec program.
  std::string tryExec = get("TryExec");
  if (tryExec.find_first_of("%$`") != std::string::npos) tryExec.clear();
  for (const std::string& candidate : {tryExec, execProgram(get("Exec"))}) {
    if (candidate.empty()) continue;
    if (!env.programExists(candidate)) {
      missingProg = candidate;
      return true;
    }
  }
  return false;
}

std::string desktopEntry::displayName(const std::string& path) const {
  for (const char* key : {"Name[ko_KR]", "Name[ko]", "Name"})
    if (std::string name = get(key); !name.empty()) return name;
  std::string base = baseName(path);
  if (base.ends_with(".desktop")) base.resize(base.size() - 8);
  return base;
}

bool Env::programExists(std::string_view name) const {
  // A name that holds a NUL cannot be looked up as written.
  if (name.find('\0') != std::string_view::npos) return true;
  std::string path(name);
  if (name.starts_with("~/")) path = joinPath({Home, name.substr(2)});
  if (!path.empty() && path.front() == '/') {
    path = cleanPath(path);
    if (!SysRoot.empty() && SysRoot != "/" && !within(path, cleanPath(Home))) path = joinPath({SysRoot, path});
    return !missing(path);
  }
  if (name.find('/') != std::string_view::npos) return true;
  int searched = 0;
  for (const std::string& dir : Lin.Path) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    ++searched;
    if (!missing(dir + "/" + path)) return true;
  }
  // With one program folder or none, a name not found proves nothing.
  return searched < 2;
}

std::vector<std::string> desktopFiles(const std::string& folder) {
  std::vector<std::string> files;
  auto names = listNames(folder);
  if (!names) return files;
  for (const std::string& name : *names) {
    if (!name.ends_with(".desktop")) continue;
    std::string path = joinPath({folder, name});
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      files.push_back(std::move(path));
  }
  return files;  // listNames sorts by name, so the paths are in byte order
}

std::optional<std::string> readDesktopBytes(const std::string& path) {
  // Non-blocking, so a link to a pipe cannot stall the scan.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kDesktopFileLimit)) {
    std::string buf(kDesktopFileLimit + 1, '\0');
    size_t have = 0;
    for (ssize_t n; have < buf.size() && (n = ::read(fd, buf.data() + have, buf.size() - have)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        have = buf.size();  // unreadable: treated like a file that grew too large
        break;
      }
      have += static_cast<size_t>(n);
    }
    if (have <= kDesktopFileLimit) {
      buf.resize(have);
      bytes = std::move(buf);
    }
  }
  ::close(fd);
  return bytes;
}

desktopEntry readDesktop(const std::string& path) {
  auto bytes = readDesktopBytes(path);
  return bytes ? parseDesktop(*bytes) : desktopEntry{};
}

desktopEntry parseDesktop(std::string_view bytes) {
  desktopEntry entry;
  bool inside = false;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    if (end - at > kLineLimit) break;
    std::string_view line = trimSpace(bytes.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inside = line == "[Desktop Entry]";
      entry.hasEntry = entry.hasEntry || inside;
      continue;
    }
    if (!inside) continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    entry.keys.emplace(std::string(trimSpace(line.substr(0, eq))), unescapeValue(trimSpace(line.substr(eq + 1))));
  }
  return entry;
}

std::vector<std::string> splitExec(std::string_view line) {
  std::vector<std::string> args;
  std::string cur;
  bool started = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      cur += line[++i];
      started = true;
    } else if (c == '"') {
      quoted = !quoted;
      started = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (started) args.push_back(std::move(cur));
      cur.clear();
      started = false;
    } else {
      cur += c;
      started = true;
    }
  }
  if (started) args.push_back(std::move(cur));
  return args;
}

std::string execProgram(std::string_view line) {
  const std::vector<std::string> args = splitExec(line);
  size_t i = 0;
  while (i < args.size()) {
    if (isAssignment(args[i])) {
      ++i;
    } else if (isEnv(args[i])) {
      ++i;
      while (i < args.size() && args[i].starts_with("-")) i += envOptionWithValue(args[i]) ? 2 : 1;
    } else {
      break;
    }
  }
  if (i >= args.size()) return {};
  const std::string& prog = args[i];
  if (prog.find_first_of("%$`") != std::string::npos || isInterpreter(baseName(prog))) return {};
  return prog;
}

std::string setDesktopKeys(std::string_view bytes, const std::map<std::string, std::string>& set,
                           const std::map<std::string, std::string>& replace) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
  if (text.ends_with('\n')) text.pop_back();
  std::vector<std::string> lines;
  if (!text.empty())
    for (std::string_view l : split(text, '\n')) lines.emplace_back(l);

  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (trimSpace(lines[i]) == "[Desktop Entry]") {
      header = i;
      break;
    }
  size_t end;
  if (header == lines.size()) {
    lines.insert(lines.begin(), "[Desktop Entry]");
    header = 0;
    end = 1;
  } else {
    end = header + 1;
    // The reader trims lines, so an indented header ends the section too.
    while (end < lines.size() && !trimSpace(lines[end]).starts_with("[")) ++end;
  }

  std::map<std::string, bool> written;
  for (size_t i = header + 1; i < end; ++i) {
    auto eq = lines[i].find('=');
    if (eq == std::string::npos) continue;
    const std::string key(trimSpace(std::string_view(lines[i]).substr(0, eq)));
    if (auto s = set.find(key); s != set.end()) {
      lines[i] = key + "=" + s->second;
      written[key] = true;
    } else if (auto r = replace.find(key); r != replace.end()) {
      lines[i] = key + "=" + r->second;
    }
  }
  size_t at = end;
  while (at > header + 1 && trimSpace(lines[at - 1]).empty()) --at;
  std::vector<std::string> added;
  for (const auto& [key, value] : set)  // a map: sorted by name
    if (!written.contains(key)) added.push_back(key + "=" + value);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());

  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace sorvo::clean
