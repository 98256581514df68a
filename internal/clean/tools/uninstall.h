#pragma once
// The records of the app uninstaller, shared by the macOS and Windows
// variants: the installed apps with their leftovers, and the answer of a
// removal.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/clean/model.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

// A program of the Windows uninstall registry (win/uninstall.h).
struct uninstEntry;

struct UApp {
  std::string ID{};        // "u/<n>" by its place in the sorted report
  std::string Name{};
  std::string BundleID{};  // as the bundle spells it (Windows: the uninstall subkey)
  std::string Path{};      // the bundle (Windows: the install folder, maybe "")
  std::string Vendor{};    // set by the Windows variant (sent when set)
  int64_t AppSize = 0;
  int64_t LeftSize = 0;
  int64_t Size = 0;  // AppSize + LeftSize
  std::vector<Target> Leftovers{};
  int64_t LastUsed = 0;  // Unix seconds; 0 when unknown
  bool NoUsage = false;  // set by the Windows variant (sent when set)
  bool Running = false;
  std::string Note{};  // sent when set
  std::shared_ptr<const uninstEntry> win{};  // the Windows variant's entry; not sent
};

struct UninstallReport {
  int64_t ID = 0;
  std::vector<UApp> Apps{};
  int64_t Total = 0;
  std::string Empty{};  // replaces the list (sent when set)
};

struct UninstallResult {
  std::vector<std::string> Removed{};  // display names
  int64_t Bytes = 0;
  std::vector<Skip> Failed{};
  std::string Reason{};  // "automation" or "cancelled" after a failed Finder call (sent when set)

  void setReason(std::string reason) { Reason = std::move(reason); }
};

// The note of an app that runs, on both systems.
inline constexpr const char* kUninstallRunningNote = i18n::Key("실행 중인 앱입니다. 앱을 종료한 후 삭제하세요.");

struct Engine;

// The end of one app's removal, once the app itself is gone: each target
// still there moves to the Trash through the guard when mayGo allows it, and
// its bytes join result's; the app counts as removed, with one failure entry
// when some targets could not move.
void trashLeftovers(Engine& eng, const UApp& app, const std::vector<Target>& targets,
                    const std::function<bool(const std::string& path)>& mayGo, UninstallResult& result);

void to_json(nlohmann::ordered_json& j, const UApp& a);
void to_json(nlohmann::ordered_json& j, const UninstallReport& r);
void to_json(nlohmann::ordered_json& j, const UninstallResult& r);

}  // namespace sorvo::clean
