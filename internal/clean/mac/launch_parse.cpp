#include "internal/clean/mac/launch_parse.h"

#include <array>
#include <optional>

#include "internal/clean/mac/tool_text.h"

namespace sorvo::clean {

namespace {

// The fields of a line that has exactly three.
std::optional<std::array<std::string_view, 3>> threeFields(std::string_view line) {
  std::array<std::string_view, 3> fields;
  for (auto& f : fields) {
    f = nextField(line);
    if (f.empty()) return std::nullopt;
  }
  if (!nextField(line).empty()) return std::nullopt;
  return fields;
}

// A job row of PID, status and label: the job is loaded, and a PID column
// that is not a number ("-" for a job that is not running) keeps the PID
// already known.
void recordJob(const std::array<std::string_view, 3>& row, LaunchStates& states) {
  LaunchState& state = states[std::string(row[2])];
  if (auto pid = parseDecimal(row[0])) state.PID = *pid;
  state.Loaded = true;
}

// White space as regular expressions' \s knows it (no vertical tab).
bool isPatternSpace(char c) { return c != '\v' && isSpace(c); }

struct DisabledRow {
  std::string_view label, word;
};

// A whole trimmed line of the form "label" => word, that is, the pattern
// ^"([^"]+)"\s*=>\s*(\w+)$.
std::optional<DisabledRow> disabledRow(std::string_view line) {
  if (line.size() < 2 || line.front() != '"') return std::nullopt;
  std::size_t close = line.find('"', 1);
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  DisabledRow row{line.substr(1, close - 1), {}};
  std::string_view rest = line.substr(close + 1);
  while (!rest.empty() && isPatternSpace(rest.front())) rest.remove_prefix(1);
  if (!rest.starts_with("=>")) return std::nullopt;
  rest.remove_prefix(2);
  while (!rest.empty() && isPatternSpace(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  for (char c : rest)
    if (!isWordChar(c)) return std::nullopt;
  row.word = rest;
  return row;
}

}  // namespace

void parseLaunchList(std::string_view text, LaunchStates& states) noexcept {
  guardedParse([&] {
    for (Lines lines(text, kLaunchListLine); auto line = lines.next();) {
      auto row = threeFields(*line);
      if (row && (*row)[0] != "PID") recordJob(*row, states);
    }
  });
}

void parseDisabled(std::string_view text, LaunchStates& states) noexcept {
  guardedParse([&] {
    for (Lines lines(text, kDisabledLine); auto line = lines.next();) {
      auto row = disabledRow(trimSpace(*line));
      if (!row) continue;
      // Older systems write true/false for disabled/enabled. A word the table
      // does not define means it says nothing about the job.
      LaunchState& state = states[std::string(row->label)];
      state.Disabled = row->word == "disabled" || row->word == "true";
      state.Enabled = row->word == "enabled" || row->word == "false";
    }
  });
}

void parseLaunchPrint(std::string_view text, LaunchStates& states) noexcept {
  guardedParse([&] {
    bool inServices = false;
    for (Lines lines(text, kLaunchPrintLine); auto line = lines.next();) {
      std::string_view trimmed = trimSpace(*line);
      if (!inServices) {
        inServices = trimmed == "services = {";
        continue;
      }
      // The services block closes with the first lone brace; what follows
      // belongs to other blocks of the domain.
      if (trimmed == "}") return;
      if (auto row = threeFields(trimmed)) recordJob(*row, states);
    }
  });
}

}  // namespace sorvo::clean
