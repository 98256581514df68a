#include "internal/window/texts.h"

#include "internal/i18n/i18n.h"

namespace sorvo::window {

std::string windowTitle(std::string_view title, std::string_view version) {
  std::string text(title);
  if (!version.empty()) text.append(" ").append(version);
  return text;
}

std::vector<Menu> mainMenu(std::string_view appTitle) {
  using i18n::T;
  return {
      {"",
       {
           {T("{0} 가리기", appTitle), "hide:", "h"},
           {"", "", ""},
           {T("{0} 종료", appTitle), "terminate:", "q"},
       }},
      {T("편집"),
       {
           {T("복사하기"), "copy:", "c"},
           {T("전체 선택"), "selectAll:", "a"},
       }},
      {T("윈도우"),
       {
           {T("최소화"), "performMiniaturize:", "m"},
           {T("닫기"), "performClose:", "w"},
       }},
  };
}

}  // namespace sorvo::window
