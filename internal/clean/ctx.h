#pragma once
// What each rule's scanner is handed: the environment, the platform
// operations, the application indexes of this scan and a counter of places
// the rule could not read.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/env.h"
#include "internal/clean/index.h"
#include "internal/clean/fs/list_dir.h"
#include "internal/clean/model.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/system.h"
#include "internal/clean/win_system.h"

namespace sorvo::clean {

// What a scan hands every rule alike. Each rule's context starts as a copy of
// these, so whatever is added here reaches every rule.
struct ScanInputs {
  clean::Env Env{};
  std::shared_ptr<System> Sys{};
  std::shared_ptr<WinSystem> Win{};  // only for the simulated Windows
  // The indexes of this scan: complete before any rule starts, shared by all
  // rules and only read while they run.
  std::shared_ptr<const clean::Installed> Installed{};
  std::shared_ptr<const clean::Running> Running{};
  bool FullDisk = false;  // FullDiskAccess at the start of the scan
};

// One rule's context: the scan's inputs and what the rule counts itself.
struct Ctx : ScanInputs {
  const ScanInputs& inputs() const { return *this; }

  std::mutex mu{};  // guards denied: a scanner may count from tasks of its own
  int denied = 0;

  // Counts n places the rule could not read for lack of permission.
  void addDenied(int n);
  // The display form of p: "~" for the home, "~/rest" below it, else p.
  std::string tilde(std::string_view p) const;
  // Home/Library joined with parts.
  template <class... Parts>
  std::string lib(const Parts&... parts) const {
    return joinPath({Env.Home, "Library", std::string_view(parts)...});
  }
  // The environment's clock.
  TimePoint now() const;

  // The entries of dir sorted by name, or none when it cannot be read; a
  // permission denial counts as one denied place.
  std::vector<DirEntry> list(const std::string& dir);
  // A checked one-target item for path, measured now (its denials counted),
  // with the home form of path as detail; none when it holds no bytes.
  std::optional<Item> pathItem(std::string name, const std::string& path, Mode mode);
};

}  // namespace sorvo::clean
