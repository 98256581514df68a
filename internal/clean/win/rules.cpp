#include "internal/clean/win/rules.h"

#include "internal/clean/win/scans.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean {

namespace {

template <class Scan>
Scanner scanner(Scan scan) {
  return [scan](Ctx& ctx) -> errors::ErrorOr<std::vector<Item>> { return scan(ctx); };
}

}  // namespace

std::vector<Rule> WinRules() {
  return {
      {.ID = "app-cache",
       .Name = i18n::Key("앱 캐시"),
       .Desc = i18n::Key("앱이 임시로 저장한 파일입니다. 삭제해도 필요 시 다시 생성됩니다."),
       .Icon = "box",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanWinAppCache)},
      {.ID = "browser",
       .Name = i18n::Key("브라우저 캐시"),
       .Desc = i18n::Key("Chrome, Edge, 웨일 등의 웹 페이지 임시 파일입니다. 로그인 정보와 즐겨찾기는 유지됩니다."),
       .Icon = "globe",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanWinBrowsers)},
      {.ID = "logs",
       .Name = i18n::Key("로그 및 오류 보고서"),
       .Desc = i18n::Key("프로그램 충돌 기록과 Windows 오류 보고서입니다."),
       .Icon = "doc",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanWinLogs)},
      {.ID = "temp",
       .Name = i18n::Key("임시 파일"),
       .Desc = i18n::Key("3일 이상 사용되지 않은 임시 파일입니다."),
       .Icon = "clock",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanWinTemp)},
      {.ID = "dev",
       .Name = i18n::Key("개발 도구 캐시"),
       .Desc = i18n::Key("npm, pip, Go 등의 다운로드 파일입니다. 필요 시 다시 생성됩니다."),
       .Icon = "wrench",
       .Action = Action::Delete,
       .DefaultOn = true,
       .Scan = scanner(scanWinDev)},
      {.ID = "leftovers",
       .Name = i18n::Key("삭제된 프로그램의 잔여 파일"),
       .Desc = i18n::Key("삭제된 프로그램의 설정과 데이터입니다. 휴지통으로 이동되며 복원할 수 있습니다."),
       .Icon = "ghost",
       .Action = Action::Trash,
       .DefaultOn = true,
       .Scan = scanner(scanWinLeftovers)},
      {.ID = "registry",
       .Name = i18n::Key("사용하지 않는 레지스트리"),
       .Desc = i18n::Key("삭제된 프로그램의 설정, 제거 정보, 시작 프로그램 항목입니다. 백업(.reg) 후 삭제됩니다."),
       .Icon = "key",
       .Action = Action::Registry,
       .DefaultOn = true,
       .Scan = scanner(scanWinRegistry)},
      {.ID = "broken",
       .Name = i18n::Key("손상된 항목"),
       .Desc =
           i18n::Key("대상이 없는 바로 가기입니다(시작 메뉴, 바탕 화면, 시작프로그램 폴더). 휴지통으로 이동됩니다."),
       .Icon = "unlink",
       .Action = Action::Trash,
       .DefaultOn = true,
       .Scan = scanner(scanWinBroken)},
      {.ID = "trash",
       .Name = i18n::Key("휴지통 비우기"),
       .Desc = i18n::Key("휴지통의 파일을 영구 삭제합니다. 복원할 수 없으므로 기본 선택되지 않습니다."),
       .Icon = "trash",
       .Action = Action::Delete,
       .DefaultOn = false,
       .First = true,
       .Scan = scanner(scanWinRecycle)},
  };
}

}  // namespace sorvo::clean
