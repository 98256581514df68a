#pragma once
// What each rule's scanner is handed: the environment, the platform
// operations, the application indexes of this scan and a counter of places
// the rule could not read.

#include <concepts>
#include <future>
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

// An index of a scan that may still be in the making when a rule starts:
// every read waits until it is complete, so a rule only ever sees the whole
// index, and a rule that never reads it never waits. Absent when it holds
// no index.
template <class T>
class Awaited {
 public:
  Awaited() = default;
  // One that is complete already; implicit, as the pointer it stands for.
  template <class U>
    requires std::convertible_to<std::shared_ptr<U>, std::shared_ptr<const T>>
  Awaited(std::shared_ptr<U> complete) {
    std::promise<std::shared_ptr<const T>> now;
    now.set_value(std::move(complete));
    index_ = now.get_future().share();
  }
  // One that the future completes; its failure is thrown to every reader.
  explicit Awaited(std::shared_future<std::shared_ptr<const T>> later) : index_(std::move(later)) {}

  const T* get() const { return index_.valid() ? index_.get().get() : nullptr; }
  const T* operator->() const { return get(); }
  const T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  std::shared_future<std::shared_ptr<const T>> index_;
};

// What a scan hands every rule alike. Each rule's context starts as a copy of
// these, so whatever is added here reaches every rule.
struct ScanInputs {
  clean::Env Env{};
  std::shared_ptr<System> Sys{};
  std::shared_ptr<WinSystem> Win{};  // only for the simulated Windows
  // The indexes of this scan: shared by all rules, complete whenever a rule
  // reads them and only read while the rules run.
  Awaited<clean::Installed> Installed{};
  Awaited<clean::Running> Running{};
  bool FullDisk = false;  // FullDiskAccess at the start of the scan
};

// A place a rule offers as an item of its own once it is measured.
struct PathCandidate {
  std::string name;
  std::string path;
  Mode mode;
  std::vector<std::string> inUse{};  // the item's InUse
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
  // pathItem's items for all candidates at once, in their order: measured
  // together, so that the walkers share the places from the start rather
  // than one after another.
  std::vector<Item> pathItems(std::vector<PathCandidate> candidates);
};

}  // namespace sorvo::clean
