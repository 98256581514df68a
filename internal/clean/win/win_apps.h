#pragma once
// The built-in-apps tool on the simulated Windows: the Store apps that come
// with Windows and may go (news, weather, games, trial software), removed
// for this user and, by an administrator, for every user, after which
// Windows is told not to install suggested apps again.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clean/platform.h"
#include "internal/clean/tools/apps.h"

namespace sorvo::clean {

// One row of the package table. label is a translation key; with prefix,
// every package whose name begins with package matches.
struct winBuiltin {
  std::string package, label;
  bool prefix = false;
};

const std::vector<winBuiltin>& winBuiltinApps();

// The packages Windows needs, never offered: package name -> label (a
// translation key), in table order.
const std::vector<std::pair<std::string, std::string>>& winProtectedApps();

// The first row that matches the package name (any case); none when no
// row does.
std::optional<winBuiltin> winBuiltinFor(std::string_view name);

AppReport winScanApps(Engine& eng);
AppResult winRemoveApps(Engine& eng, const AppReport& report, const std::vector<std::string>& ids);

// The tool for the platform.
std::shared_ptr<AppsTool> winAppsTool();

}  // namespace sorvo::clean
