#include "internal/clean/guard.h"

#include "internal/clean/text.h"

namespace sorvo::clean {

bool isAppleName(std::string_view name) {
  for (std::string_view prefix :
       {"com.apple.", "group.com.apple.", "systemgroup.", ".", "is.workflow", "group.is.workflow"})
    if (name.starts_with(prefix)) return true;
  for (std::string_view part : {".com.apple.", ".is.workflow.", "tvappservices"})
    if (name.find(part) != std::string_view::npos) return true;
  return name == "com.apple";
}

bool isNPKI(std::string_view path) {
  for (std::string_view part : split(path, '/'))
    if (lowerCase(part) == "npki") return true;
  return false;
}

}  // namespace sorvo::clean
