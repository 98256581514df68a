#include "internal/clean/mac/mac_tool_output.h"

#include <cerrno>
#include <climits>

#include "internal/clean/system.h"
#include "internal/clean/text.h"
#include "internal/clean/mac/tool_text.h"

namespace sorvo::clean {

namespace {

// White space as mdfind's line pattern means it (\s of the pattern syntax:
// space, tab, line feed, form feed, carriage return).
bool isPatternSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Exactly n decimal digits at the front of s, which then loses them.
std::optional<int> takeDigits(std::string_view& s, std::size_t n) {
  if (s.size() < n) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!isDigit(s[i])) return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  s.remove_prefix(n);
  return value;
}

bool takeChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<SpotlightApp> parseSpotlightLine(std::string_view line) {
  constexpr std::string_view idKey = "kMDItemCFBundleIdentifier = ";
  constexpr std::string_view nameKey = "kMDItemDisplayName = ";
  for (std::size_t at = line.find(idKey); at != std::string_view::npos; at = line.find(idKey, at + 1)) {
    const std::size_t idStart = at + idKey.size();
    std::size_t idEnd = idStart;
    while (idEnd < line.size() && !isPatternSpace(line[idEnd])) ++idEnd;
    if (idEnd == idStart) continue;
    std::string_view rest = line.substr(idEnd);
    std::string_view name;
    if (!rest.empty()) {
      // Only the display name may follow the identifier.
      while (!rest.empty() && isPatternSpace(rest.front())) rest.remove_prefix(1);
      if (!rest.starts_with(nameKey)) continue;
      name = rest.substr(nameKey.size());
    }
    const std::size_t pathEnd = line.find("   kMDItem");
    return SpotlightApp{
        .path = pathEnd == std::string_view::npos ? std::string() : std::string(line.substr(0, pathEnd)),
        .id = std::string(line.substr(idStart, idEnd - idStart)),
        .name = std::string(trimSpace(name))};
  }
  return std::nullopt;
}

std::vector<std::string> parseRunningIDs(std::string_view text) {
  constexpr std::string_view key = "bundleID=\"";
  std::vector<std::string> ids;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(key, from)) != std::string_view::npos;) {
    const std::size_t start = at + key.size();
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos) break;  // no closing quote anywhere further on
    if (end == start) {
      from = at + 1;  // an empty value is no match; look again just after
      continue;
    }
    ids.emplace_back(text.substr(start, end - start));
    from = end + 1;
  }
  return ids;
}

void parseLintFailures(std::string_view text, const std::vector<std::string>& batch,
                       std::map<std::string, std::string>& failures) {
  Lines lines(text, kToolLine);
  while (auto line = lines.next()) {
    const std::string* blamed = nullptr;
    for (const std::string& path : batch) {
      if (path.empty() || !line->starts_with(path) || !line->substr(path.size()).starts_with(": ")) continue;
      if (!blamed || path.size() > blamed->size()) blamed = &path;
    }
    if (blamed) failures[*blamed] = std::string(trimSpace(line->substr(blamed->size() + 1)));
  }
}

std::optional<TimePoint> parseMDLSDate(std::string_view s) {
  auto year = takeDigits(s, 4);
  if (!year || !takeChar(s, '-')) return std::nullopt;
  auto month = takeDigits(s, 2);
  if (!month || !takeChar(s, '-')) return std::nullopt;
  auto day = takeDigits(s, 2);
  if (!day || !takeChar(s, ' ')) return std::nullopt;
  auto hour = takeDigits(s, 2);
  if (!hour || !takeChar(s, ':')) return std::nullopt;
  auto minute = takeDigits(s, 2);
  if (!minute || !takeChar(s, ':')) return std::nullopt;
  auto second = takeDigits(s, 2);
  if (!second || !takeChar(s, ' ') || s.empty()) return std::nullopt;
  const int sign = s.front() == '+' ? 1 : s.front() == '-' ? -1 : 0;
  if (sign == 0) return std::nullopt;
  s.remove_prefix(1);
  auto zoneHours = takeDigits(s, 2);
  auto zoneMinutes = takeDigits(s, 2);
  if (!zoneHours || !zoneMinutes || !s.empty()) return std::nullopt;

  using namespace std::chrono;
  const year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                            std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59 || *zoneHours > 23 || *zoneMinutes > 59)
    return std::nullopt;
  const minutes offset{sign * (*zoneHours * 60 + *zoneMinutes)};
  const sys_seconds moment = sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second} - offset;
  // Nanoseconds since 1970 reach only from 1677 to 2262; a date beyond that
  // would overflow the clock's count, and no real last use lies there.
  constexpr auto earliest = duration_cast<seconds>(nanoseconds::min()) + seconds{1};
  constexpr auto latest = duration_cast<seconds>(nanoseconds::max()) - seconds{1};
  if (moment.time_since_epoch() < earliest || moment.time_since_epoch() > latest) return std::nullopt;
  return time_point_cast<TimePoint::duration>(moment);
}

TimePoint parseLastUsed(std::string_view text) {
  std::optional<int64_t> count;
  std::optional<TimePoint> date;
  Lines lines(text, kToolLine);
  while (auto line = lines.next()) {
    const std::size_t eq = line->find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = trimSpace(line->substr(0, eq));
    const std::string_view value = trimSpace(line->substr(eq + 1));
    if (name == "kMDItemUseCount") count = parseDecimal(value);
    if (name == "kMDItemLastUsedDate") date = parseMDLSDate(value);
  }
  return count && *count > 0 && date ? *date : TimePoint{};
}

std::vector<int64_t> processesUnder(std::string_view ps, const std::vector<std::string>& paths, int64_t uid,
                                    int64_t self) {
  std::vector<int64_t> found;
  Lines lines(ps, kToolLine);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    const auto pid = parseDecimal(nextField(rest));
    const auto owner = parseDecimal(nextField(rest));
    const std::string_view command = trimSpace(rest);
    if (!pid || !owner || command.empty()) continue;
    if (*owner != uid || *pid <= 1 || *pid > INT32_MAX || *pid == self) continue;
    for (const std::string& path : paths) {
      if (path.empty() || !command.starts_with(path)) continue;
      if (command.size() == path.size() || command[path.size()] == '/') {
        found.push_back(*pid);
        break;
      }
    }
  }
  return found;
}

errors::Error runError(const proc::Output& out) {
  switch (out.outcome) {
    case proc::Outcome::Exited:
      return out.status == 0 ? errors::Error() : errors::New("exit status " + std::to_string(out.status));
    case proc::Outcome::Signaled:
      return errors::New("signal: " + std::to_string(out.status));
    case proc::Outcome::TimedOut:
      return errors::New("timed out");
    case proc::Outcome::SpawnFailed:
      break;
  }
  return out.err ? out.err : errors::New("cannot start");
}

errors::Error finderFailure(const proc::Output& out) {
  if (out.succeeded()) return {};
  if (out.out.find("-1743") != std::string::npos) return errFinder;
  if (out.out.find("-128") != std::string::npos) return errCancelled;
  const std::string_view said = trimSpace(out.out);
  return errors::Wrap(errTrash, said.empty() ? runError(out).message() : said);
}

errors::Error trashFailure(bool haveError, long code, std::string_view description) {
  constexpr long noWritePermission = 513, noReadPermission = 257;
  if (haveError && (code == noWritePermission || code == noReadPermission))
    return errors::WrapBoth(errors::Sys(EPERM), errTrash);
  return errors::Wrap(errTrash, description);
}

errors::Error launchFailure(std::string_view action, const proc::Output& out) {
  return errors::New("launchctl " + std::string(action) + ": " + runError(out).message() + " " +
                     std::string(trimSpace(out.out)));
}

}  // namespace sorvo::clean
