#include "internal/clean/mac/btm_parse.h"

#include <optional>
#include <utility>

#include "internal/clean/mac/tool_text.h"

namespace sorvo::clean {

namespace {

// The user id of a section header, which begins like "Records for UID 501 :"
// (the pattern ^Records for UID (-?\d+)\b).
std::optional<std::string_view> sectionUID(std::string_view line) {
  constexpr std::string_view prefix = "Records for UID ";
  if (!line.starts_with(prefix)) return std::nullopt;
  std::string_view rest = line.substr(prefix.size());
  std::size_t end = !rest.empty() && rest.front() == '-' ? 1 : 0;
  std::size_t firstDigit = end;
  while (end < rest.size() && isDigit(rest[end])) ++end;
  if (end == firstDigit || (end < rest.size() && isWordChar(rest[end]))) return std::nullopt;
  return rest.substr(0, end);
}

// A record header such as "#12:" (the pattern ^#\d+:$).
bool isRecordHeader(std::string_view line) {
  if (line.size() < 3 || line.front() != '#' || line.back() != ':') return false;
  for (char c : line.substr(1, line.size() - 2))
    if (!isDigit(c)) return false;
  return true;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded path of a "file://" URL, or nothing when the value is not a
// well-formed URL: it may hold no control characters and every "%" must
// begin an escape of two hexadecimal digits. The host, query and fragment
// are not part of the path.
std::optional<std::string> fileURLPath(std::string_view url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  for (std::size_t i = 0; i < url.size(); ++i)
    if (url[i] == '%' &&
        (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0))
      return std::nullopt;
  std::string_view rest = url.substr(std::string_view("file://").size());
  rest = rest.substr(0, rest.find('#'));
  rest = rest.substr(0, rest.find('?'));
  std::size_t slash = rest.find('/');
  std::string_view encoded = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  // Every escape was checked whole above, and neither "#" nor "?" is a hex
  // digit, so no cut ends inside one.
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      path.push_back(static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2])));
      i += 2;
    } else {
      path.push_back(encoded[i]);
    }
  }
  return path;
}

// The database writes paths either plainly or as file URLs, "(null)" for
// none, and folders with a trailing slash.
std::string cleanPath(std::string_view value) {
  if (value.empty() || value == "(null)") return {};
  std::string path(value);
  if (value.starts_with("file://"))
    if (auto decoded = fileURLPath(value)) path = std::move(*decoded);
  if (!path.empty() && path.back() == '/') path.pop_back();
  // No file is named with a NUL byte, and system calls would read such a
  // path only up to the NUL, that is as some other path: give none instead.
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

// The states of a Disposition value such as "[enabled, allowed, visible] (0xb)".
void readDisposition(std::string_view value, BTMItem& item) {
  std::size_t open = value.find('[');
  if (open == std::string_view::npos) return;
  std::size_t close = value.find(']', open + 1);
  if (close == std::string_view::npos) return;
  std::string_view list = value.substr(open + 1, close - open - 1);
  while (true) {
    std::size_t comma = list.find(',');
    std::string_view part = trimSpace(list.substr(0, comma));
    if (part == "allowed") item.Allowed = true;
    if (part == "enabled") item.Enabled = true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

void readField(std::string_view key, std::string_view value, BTMItem& item) {
  if (key == "Name") {
    item.Name = value;
  } else if (key == "Developer Name") {
    item.Developer = value;
  } else if (key == "Type") {
    // "legacy daemon (0x10010)": the words without their numeric code.
    std::size_t code = value.find(" (");
    item.Type = code != std::string_view::npos && code > 0 ? value.substr(0, code) : value;
  } else if (key == "Identifier") {
    item.Identifier = value;
  } else if (key == "URL") {
    item.Path = cleanPath(value);
  } else if (key == "Executable Path") {
    item.Exec = cleanPath(value);
  } else if (key == "Bundle Identifier") {
    item.BundleID = value;
  } else if (key == "Parent Identifier") {
    item.Parent = value;
  } else if (key == "Assoc. Bundle IDs") {
    std::size_t first = value.find_first_not_of("[] ");
    if (first == std::string_view::npos) return;
    std::string_view ids = value.substr(first, value.find_last_not_of("[] ") - first + 1);
    std::vector<std::string_view> words = splitFields(ids);
    item.AssocIDs.assign(words.begin(), words.end());
  } else if (key == "Disposition") {
    readDisposition(value, item);
  }
}

class BTMParser {
 public:
  BTMParser(const std::set<std::string>& accepted, std::vector<BTMItem>& out)
      : accepted_(accepted), out_(out) {}

  void line(std::string_view text) {
    std::string_view line = trimSpace(text);
    if (auto uid = sectionUID(line)) {
      emit();
      sectionAccepted_ = accepted_.contains(std::string(*uid));
      return;
    }
    if (isRecordHeader(line)) {
      emit();
      current_.emplace();
      return;
    }
    if (!current_) return;
    std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return;
    readField(line.substr(0, colon), trimSpace(line.substr(colon + 2)), *current_);
  }

  // Hands the record being read to the result, unless it belongs to another
  // user's section or repeats an earlier record; the first one wins.
  void emit() {
    std::optional<BTMItem> item = std::exchange(current_, std::nullopt);
    if (!item || !sectionAccepted_) return;
    if (!emitted_.emplace(item->Identifier, item->Path).second) return;
    out_.push_back(std::move(*item));
  }

 private:
  const std::set<std::string>& accepted_;
  std::vector<BTMItem>& out_;
  std::optional<BTMItem> current_;
  bool sectionAccepted_ = false;
  // Identifier and Path of every record emitted so far; as a pair, so that no
  // "|" inside either can make two different records look alike.
  std::set<std::pair<std::string, std::string>> emitted_;
};

}  // namespace

std::vector<BTMItem> parseBTM(std::string_view text, const std::set<std::string>& acceptedUIDs) noexcept {
  std::vector<BTMItem> items;
  guardedParse([&] {
    BTMParser parser(acceptedUIDs, items);
    for (Lines lines(text, kBTMLine); auto line = lines.next();) parser.line(*line);
    parser.emit();
  });
  return items;
}

}  // namespace sorvo::clean
