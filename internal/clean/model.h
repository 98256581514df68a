#pragma once
// The cleaning data model: rules, the targets and items a scan finds, the
// categories and report it returns, and the clean's result records, with the
// JSON forms the page reads.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/clean/env.h"
#include "internal/errors/errors.h"

namespace sorvo::clean {

struct Ctx;

// What cleaning does with a category's paths.
enum class Action {
  Delete,    // remove permanently
  Trash,     // move to the Trash
  Registry,  // delete Windows registry keys or values
};

// The page's name of an action: "delete", "trash" or "registry".
std::string_view actionName(Action action);

// How a target is cleaned.
enum Mode : int {
  ModeWhole = 0,     // remove the path itself
  ModeContents = 1,  // keep the folder, remove each entry directly inside it
};

// A registry key, or a value inside one.
struct RegRef {
  std::string Root{};    // "HKCU" or "HKLM"
  std::string Key{};     // backslash-separated key path
  std::string Value{};   // value name
  bool IsValue = false;  // names a value (needed for the unnamed default value)

  // Display text: root\key, and \value (or the translated "(기본값)" for the
  // unnamed default value) when the reference names a value.
  std::string String() const;

  bool operator==(const RegRef&) const = default;
};

// One thing to clean.
struct Target {
  std::string Path{};  // absolute path; a display label when Virtual
  int64_t Size = 0;    // bytes on disk at scan time
  clean::Mode Mode = ModeWhole;
  std::chrono::nanoseconds OlderThan{};    // when positive, only entries at least this old go
  bool BrokenLink = false;                 // removed only while still a dangling link
  bool Admin = false;                      // needs administrator rights (through the Finder)
  std::optional<RegRef> Reg{};             // set for a registry key or value
  std::string Special{};                   // pseudo-target, e.g. "recyclebin"
  bool Virtual = false;                    // Path is a label, not a file
  std::function<errors::Error()> check{};  // re-validation just before cleaning; empty = none
  // For a contents target: entries (by name) that stay for now, silently,
  // because what they belong to stayed; empty = none.
  std::function<bool(const std::string& name)> keep{};
};

// One line the user can tick.
struct Item {
  std::string ID{};      // rule ID, "/" and the item's number, set by the scan
  std::string Name{};    // display name, already translated
  std::string Detail{};  // second line, usually the path in tilde form
  std::string Note{};    // remark, e.g. why the item is locked
  int64_t Size = 0;
  int64_t Files = 0;
  bool Checked = false;
  bool Locked = false;   // never cleaned
  bool Running = false;  // belongs to a running application
  bool Admin = false;
  std::string Kind{};  // "registry" for items of registry targets
  std::vector<Target> Paths{};
  std::vector<std::string> InUse{};  // applications the item belongs to; not serialised
  TimePoint newest{};                // newest modification seen; not serialised
};

// A scanner returns the items it found, or the failure that stopped it.
using Scanner = std::function<errors::ErrorOr<std::vector<Item>>(Ctx&)>;

// A rule's scanner from any function that scans a context, so rule tables
// can name the scan functions directly.
template <class Scan>
Scanner scanner(Scan scan) {
  return [scan](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> { return scan(ctx); };
}

// One junk rule, fixed at start.
struct Rule {
  std::string ID{};    // stable identifier, e.g. "app-cache", "leftovers", "trash"
  std::string Name{};  // Korean display name; a translation key
  std::string Desc{};  // Korean description; a translation key
  std::string Icon{};  // icon name for the page
  clean::Action Action{};
  bool DefaultOn = false;  // items start checked
  bool First = false;      // cleaned before all other categories
  Scanner Scan{};
};

// One rule's result in a report.
struct Category {
  std::string ID{}, Name{}, Desc{}, Icon{};
  clean::Action Action{};
  bool DefaultOn = false;
  std::vector<Item> Items{};
  int64_t Size = 0;     // sum of the item sizes after de-duplication
  int Denied = 0;       // places the rule could not read for lack of permission
  std::string Error{};  // set when the rule's scanner failed
};

struct Report {
  int64_t ID = 0;
  std::vector<Category> Categories{};  // in rule order
  int64_t Total = 0;
  bool FullDisk = false;
  int64_t TookMS = 0;
};

// A target the clean left alone, and why.
struct Skip {
  std::string Name{};
  std::string Path{};
  std::string Reason{};
};

// One category's summary in a clean result.
struct Done {
  std::string CatID{}, Name{};
  clean::Action Action{};
  int64_t Bytes = 0;
  int Items = 0;    // items counted as cleaned
  int Skipped = 0;  // items with at least one skipped target
};

// The clean's answer.
struct Result {
  int64_t Deleted = 0;
  int64_t Trashed = 0;
  std::vector<Done> Cats{};
  std::vector<Skip> Skipped{};
  int64_t TookMS = 0;
  std::string Reason{};     // "automation" or "cancelled" after a failed Finder call
  int Registry = 0;         // registry keys and values removed
  std::string BackupDir{};  // folder of the registry backups of this clean

  void setReason(std::string reason) { Reason = std::move(reason); }
};

// Where a scan or clean stands, as the page shows it.
struct Progress {
  int Done = 0;
  int Total = 0;
  std::string Label{};

  bool operator==(const Progress&) const = default;
};

// Receives (done, total, label) as a scan or clean advances.
using ProgressFunc = std::function<void(int done, int total, const std::string& label)>;

void to_json(nlohmann::ordered_json& j, Action a);
void to_json(nlohmann::ordered_json& j, const RegRef& r);
void to_json(nlohmann::ordered_json& j, const Target& t);
void to_json(nlohmann::ordered_json& j, const Item& it);
void to_json(nlohmann::ordered_json& j, const Category& c);
void to_json(nlohmann::ordered_json& j, const Report& r);
void to_json(nlohmann::ordered_json& j, const Skip& s);
void to_json(nlohmann::ordered_json& j, const Done& d);
void to_json(nlohmann::ordered_json& j, const Result& r);
void to_json(nlohmann::ordered_json& j, const Progress& p);

// The JSON text of a record. File names are bytes and need not be UTF-8:
// invalid sequences come out as U+FFFD instead of failing, while the record
// itself keeps the real bytes.
std::string jsonText(const nlohmann::ordered_json& j);

}  // namespace sorvo::clean
