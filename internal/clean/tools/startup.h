#pragma once
// The records of the startup-items tool, shared by the macOS, Windows and
// Linux variants: the report with its groups and items, and the answers of
// a switch and of a removal.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/clean/model.h"

namespace sorvo::clean {

// What a Linux startup item stands for on disk.
struct linStartRef {
  std::string file{};    // the desktop file that defines the entry
  std::string override{};  // the user's file of the same name over a system entry, or ""
  bool system = false;   // the entry comes from a system autostart folder
};

// What a Windows startup item stands for: a value of a Run key or a file of
// a startup folder, and where its on/off state lies.
struct winStartRef {
  std::string root{};    // "HKCU" or "HKLM" of the Run key; "" for a startup-folder file
  std::string key{};     // the Run key
  std::string value{};   // the value's name
  std::string lnk{};     // the startup-folder file; "" for a registry value
  std::string apRoot{};  // root of the approval key
  std::string apKey{};   // the approval key; "" when the entry cannot be switched (RunOnce)
  std::string apName{};  // the value name in the approval key

  // Whether the entry belongs to every user of the machine.
  bool allUsers() const { return root == "HKLM" || apRoot == "HKLM"; }
};

struct StartupItem {
  std::string ID{};       // "startup/<n>" after sorting
  std::string Name{};
  std::string Kind{};     // e.g. "login", "agent", "autostart-user"
  std::string Label{};    // job label or bundle identifier (sent when set)
  std::string Path{};
  std::string Program{};  // what runs (sent when set)
  std::string When{};     // when it runs, translated (sent when set)
  std::string Status{};   // "on", "off", "running", "broken" or "empty"
  bool Admin = false;       // changing it needs administrator rights
  bool Selectable = false;  // may be chosen for removal
  bool Toggle = false;      // may be switched on and off
  bool On = false;
  bool Checked = false;
  std::string Note{};    // sent when set
  bool Exists = false;
  std::string Reveal{};  // what to show in the file manager instead of Path (sent when set)
  std::optional<winStartRef> win{};  // the Windows variant's reference; not sent
  std::optional<linStartRef> lin{};  // the Linux variant's reference; not sent
  bool btmOff = false;               // the background-task database forbids it; not sent
  bool plistOff = false;             // its property list says Disabled; not sent
};

struct StartupGroup {
  std::string Kind{}, Title{}, Desc{};
  std::string Hint{};  // sent when set
};

struct StartupReport {
  int64_t ID = 0;
  std::vector<StartupGroup> Groups{};
  std::vector<StartupItem> Items{};
  int Broken = 0;          // removable broken entries
  bool LoginRead = false;  // the background-item database has been read in this engine's life
};

// The answer of a switch: the item after it, and why it did not happen.
struct ToggleResult {
  std::optional<StartupItem> Item{};
  std::string Reason{};  // "changed", "cancelled", "failed" or "settings"
};

struct StartupResult {
  std::vector<std::string> Removed{};
  std::vector<Skip> Failed{};
  std::string Reason{};     // "automation" or "cancelled" after a failed Finder call
  std::string BackupDir{};  // set only by the Windows variant

  void setReason(std::string reason) { Reason = std::move(reason); }
};

// Puts the items in their shown order: by the place of their kind in kinds
// (kinds not listed last), broken ones first within a kind, then by name
// ignoring case, all stably. Then numbers them "startup/<n>" and counts the
// removable ones as Broken.
void orderStartup(StartupReport& report, std::initializer_list<std::string_view> kinds);

// The report's item with that id; null when there is none.
StartupItem* findStartupItem(StartupReport& report, const std::string& id);

// The groups of a table whose texts are translation keys, translated now.
std::vector<StartupGroup> localGroups(const std::vector<StartupGroup>& table);

void to_json(nlohmann::ordered_json& j, const StartupItem& it);
void to_json(nlohmann::ordered_json& j, const StartupGroup& g);
void to_json(nlohmann::ordered_json& j, const StartupReport& r);
void to_json(nlohmann::ordered_json& j, const ToggleResult& r);
void to_json(nlohmann::ordered_json& j, const StartupResult& r);

}  // namespace sorvo::clean
