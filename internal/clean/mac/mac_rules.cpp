#include "internal/clean/mac/mac_rules.h"

#include "internal/clean/mac/leftovers.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

std::vector<Rule> MacRules() {
  return {
      Rule{.ID = "app-cache",
           .Name = i18n::Key("앱 캐시"),
           .Desc = i18n::Key("앱이 임시로 저장한 파일입니다. 삭제해도 필요 시 다시 생성됩니다."),
           .Icon = "box",
           .Action = Action::Delete,
           .DefaultOn = true,
           .Scan = scanAppCache},
      Rule{.ID = "browser",
           .Name = i18n::Key("브라우저 캐시"),
           .Desc = i18n::Key("Chrome, Safari 등의 웹 페이지 임시 파일입니다. 로그인 정보와 즐겨찾기는 유지됩니다."),
           .Icon = "globe",
           .Action = Action::Delete,
           .DefaultOn = true,
           .Scan = scanBrowsers},
      Rule{.ID = "logs",
           .Name = i18n::Key("로그 및 오류 보고서"),
           .Desc = i18n::Key("앱의 작업 기록과 오류 보고서입니다."),
           .Icon = "doc",
           .Action = Action::Delete,
           .DefaultOn = true,
           .Scan = scanLogs},
      Rule{.ID = "temp",
           .Name = i18n::Key("임시 파일"),
           .Desc = i18n::Key("3일 이상 사용되지 않은 임시 파일입니다."),
           .Icon = "clock",
           .Action = Action::Delete,
           .DefaultOn = true,
           .Scan = scanTemp},
      Rule{.ID = "dev",
           .Name = i18n::Key("개발 도구 캐시"),
           .Desc = i18n::Key("Xcode, Homebrew 등의 빌드 기록과 다운로드 파일입니다. 필요 시 다시 생성됩니다."),
           .Icon = "wrench",
           .Action = Action::Delete,
           .DefaultOn = true,
           .Scan = scanDev},
      Rule{.ID = "leftovers",
           .Name = i18n::Key("삭제된 프로그램의 잔여 파일"),
           .Desc = i18n::Key("삭제된 앱의 설정과 데이터입니다. 휴지통으로 이동되며 복원할 수 있습니다."),
           .Icon = "ghost",
           .Action = Action::Trash,
           .DefaultOn = true,
           .Scan = scanLeftovers},
      Rule{.ID = "broken",
           .Name = i18n::Key("손상된 항목"),
           .Desc = i18n::Key("대상이 없는 자동 실행 항목, 손상된 설정 파일, 끊어진 링크입니다. 휴지통으로 이동됩니다."),
           .Icon = "unlink",
           .Action = Action::Trash,
           .DefaultOn = true,
           .Scan = scanBroken},
      Rule{.ID = "trash",
           .Name = i18n::Key("휴지통 비우기"),
           .Desc = i18n::Key("휴지통의 파일을 영구 삭제합니다. 복원할 수 없으므로 기본 선택되지 않습니다."),
           .Icon = "trash",
           .Action = Action::Delete,
           .DefaultOn = false,
           .First = true,
           .Scan = scanTrash},
  };
}

bool idInUse(const Ctx& ctx, std::string_view id) {
  return !ctx.Installed || !ctx.Running || ctx.Installed->UsesID(id) || !ctx.Running->Uses(id).empty();
}

bool nameInUse(const Ctx& ctx, std::string_view name) {
  return !ctx.Installed || !ctx.Running || ctx.Installed->UsesName(name) || !ctx.Running->Uses(name).empty();
}

}  // namespace sorvo::clean
