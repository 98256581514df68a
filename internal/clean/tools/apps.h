#pragma once
// The records of the built-in-apps tool, shared by the systems' variants:
// the report of the removable apps that came with the system and the answer
// of removing chosen ones.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/clean/model.h"

namespace sorvo::clean {

struct BuiltinApp {
  std::string ID{};        // "app/<n>" by its place in the report
  std::string Name{};      // the table's display name
  std::string BundleID{};  // as the app spells it (Windows: the package name)
  std::string Path{};
  int64_t Size = 0;  // the bundle and its extras
  int64_t LastUsed = 0;  // seconds since 1970; 0 when unknown
  bool Unused = false;
  bool Running = false;
  bool Checked = false;
  std::string Note{};            // sent when set
  std::vector<Target> Extras{};  // machine-wide folders that go with the app
  bool NoUsage = false;          // usage cannot be known (sent when set)
  std::string fullName{}, family{};  // the Windows package's; not sent
};

struct AppReport {
  int64_t ID = 0;
  std::vector<BuiltinApp> Apps{};        // largest first (Windows: by name)
  std::vector<std::string> Protected{};  // sorted
  int64_t Total = 0;
  std::vector<std::string> Notes{};  // sent when set
  std::string Empty{};               // replaces the list when the tool is not available (sent when set)
};

struct AppResult {
  std::vector<std::string> Removed{};
  int64_t Bytes = 0;
  std::vector<Skip> Failed{};
  std::string Reason{};     // "automation" or "cancelled" after a failed Finder call
  std::string Note{};       // set by the Windows variant
  std::string BackupDir{};  // set by the Windows variant

  void setReason(std::string reason) { Reason = std::move(reason); }
};

// Gives the apps their ids in list order and sums their sizes into Total.
void numberApps(AppReport& report);

void to_json(nlohmann::ordered_json& j, const BuiltinApp& a);
void to_json(nlohmann::ordered_json& j, const AppReport& r);
void to_json(nlohmann::ordered_json& j, const AppResult& r);

}  // namespace sorvo::clean
