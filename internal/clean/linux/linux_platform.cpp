#include "internal/clean/linux/linux_platform.h"

#include <algorithm>
#include <cstdlib>

#include "internal/clean/engine.h"
#include "internal/clean/fs/measure.h"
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

// The rules with each scan keeping only the targets guard lets go. On the
// real system that is what keeps other users' files in the shared folders,
// and what a program run as root left in the user's own, off the list: the
// clean would refuse them anyway. An item left without targets is not
// offered; one that lost some is counted without them.
std::vector<Rule> removableOnly(std::vector<Rule> rules, const Guard& guard) {
  for (Rule& rule : rules) {
    rule.Scan = [scan = std::move(rule.Scan), guard](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> {
      SORVO_TRY_ASSIGN(std::vector<Item> items, scan(ctx));
      std::erase_if(items, [&](Item& item) {
        if (item.Paths.empty()) return false;  // a placeholder, never cleaned
        std::erase_if(item.Paths, [&](const Target& t) {
          if (t.Virtual || !(t.Mode == ModeContents ? guard.CheckContents(t.Path) : guard.Check(t.Path))) return false;
          item.Size = std::max<int64_t>(0, item.Size - t.Size);
          item.Files = std::max<int64_t>(0, item.Files - measure(t.Path).Files);
          return true;
        });
        return item.Paths.empty();
      });
      return items;
    };
  }
  return rules;
}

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
  std::vector<Rule> rules = home.empty() ? removableOnly(LinuxRules(), sparingHome(newLinuxGuard(env), env)) : LinuxRules();
  return Platform{.Env = std::move(env), .Sys = std::move(sys), .Rules = std::move(rules)};
}

void addLinuxParts(Platform& p) {
  p.Startup = std::make_shared<linStartupTool>();
  p.Large = linLargeFolders;
  p.Places = [trash = p.Env.Lin.Trash](std::string_view what, const std::string&) -> std::optional<Place> {
    if (what == "trash") return Place{.args = {trash + "/files"}};
    return std::nullopt;
  };
}

}  // namespace sorvo::clean
