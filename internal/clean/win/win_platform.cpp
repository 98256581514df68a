#include "internal/clean/win/win_platform.h"

#include <filesystem>

#include "internal/clean/fake_system.h"
#include "internal/clean/fs/paths.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

// The registry backups of the cleans, or the one of them the page names.
// The page's path is judged by where it really leads, so a link inside the
// folder cannot open a place outside it.
Place backupPlace(const std::string& localAppData, const std::string& wanted) {
  const std::filesystem::path dir = std::filesystem::path(localAppData) / "Sorvo" / "Backup";
  std::string target = dir.string();
  if (!wanted.empty()) {
    std::error_code ec1, ec2;
    std::string real = std::filesystem::weakly_canonical(wanted, ec1).string();
    std::string realDir = std::filesystem::weakly_canonical(dir, ec2).string();
    if (!ec1 && !ec2 && real.starts_with(realDir + "/")) target = wanted;
  }
  return Place{.args = {target}, .mustExist = true};
}

}  // namespace

errors::ErrorOr<Platform> winPlatform(const std::string& home) {
  SORVO_TRY_ASSIGN(const std::string folder, requiredHome(home, i18n::T("가짜 Windows는 -home 폴더가 필요합니다")));
  // FIXME: the Windows rule set brings its environment, rules and the
  // simulated Windows seeded from registry.json; until then the fake home
  // gets an empty machine whose Trash is the folder .Trash in it, and no
  // rules.
  auto sys = std::make_shared<FakeSystem>();
  sys->Home = folder;
  sys->FullDisk = true;
  Env env{.OS = OS::Windows, .Home = folder, .Temp = joinPath({folder, "tmp"}), .SysRoot = folder};
  return Platform{.Env = std::move(env), .Sys = std::move(sys)};
}

void addWinParts(Platform& p) {
  p.Places = [localAppData = p.Env.Win.LocalAppData](std::string_view what,
                                                     const std::string& path) -> std::optional<Place> {
    if (what == "trash") return Place{.args = {"shell:RecycleBinFolder"}};
    if (what == "keychain") return Place{.args = {"certmgr.msc"}};
    if (what == "backup") return backupPlace(localAppData, path);
    return std::nullopt;
  };
}

// FIXME: the Windows lists arrive with its rule set; until then the guard has
// no roots and refuses everything.
Guard winGuard(const Env&) { return Guard(); }

}  // namespace sorvo::clean
