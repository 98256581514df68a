#include "internal/clean/linux/linux_platform.h"

#include <cstdlib>

#include "internal/clean/engine.h"
#include "internal/clean/fs/paths.h"
#include "internal/clean/linux/adapter.h"
#include "internal/clean/linux/environment.h"
#include "internal/clean/linux/rules.h"
#include "internal/clean/linux/startup.h"
#include "internal/clean/tools/startup.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// The autostart desktop entries of the user and of the system.
class linStartupTool final : public StartupTool {
 public:
  StartupReport Scan(Engine& eng, bool) override { return linScanStartup(eng); }
  ToggleResult Set(Engine& eng, StartupReport& report, const std::string& id, bool on) override {
    return linSetStartup(eng, report, id, on);
  }
  StartupResult Remove(Engine& eng, const StartupReport& report, const std::vector<std::string>& ids) override {
    return linRemoveStartup(eng, report, ids);
  }
};

}  // namespace

errors::ErrorOr<Platform> linuxPlatform(const std::string& home) {
  Env env;
  if (home.empty()) {
    SORVO_TRY_ASSIGN(env, RealLinuxEnv([](std::string_view name) {
                       const char* value = std::getenv(std::string(name).c_str());
                       return std::string(value ? value : "");
                     }));
  } else {
    SORVO_TRY_ASSIGN(const std::string folder, absPath(home));
    env = LinuxEnv(folder);
  }
  auto sys = std::make_shared<linuxSys>(env);
  return Platform{.Env = std::move(env), .Sys = std::move(sys), .Rules = LinuxRules()};
}

void addLinuxParts(Platform& p) {
  p.Startup = std::make_shared<linStartupTool>();
  p.Places = [trash = p.Env.Lin.Trash](std::string_view what, const std::string&) -> std::optional<Place> {
    if (what == "trash") return Place{.args = {trash + "/files"}};
    return std::nullopt;
  };
}

}  // namespace sorvo::clean
