#pragma once
// The leftover finder: settings and data that removed applications left in
// ~/Library, attributed to an application by bundle identifier, one item per
// application with all its places. It errs towards keeping: whatever may
// still belong to an installed or running application, to a shared
// framework or to the system is never offered.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/clean/ctx.h"
#include "internal/clean/model.h"

namespace sorvo::clean {

// The leftovers of one application while scanning.
struct leftGroup {
  std::string key{};                   // normName of the product (of the identifier when that is too short)
  std::string name{};                  // display name, once groups are named
  std::string product{}, vendor{};     // productOf the shortest identifier
  std::vector<std::string> ids{};      // cleaned identifiers, in order found
  std::vector<Target> targets{};       // measured places, removed whole
  std::map<std::string, int> whats{};  // what-word (a translation key) -> entries
  int locked = 0;                      // protected containers that could not be measured
  int64_t size = 0, files = 0;
  int64_t newest = 0;      // newest modification of a target, Unix seconds; 0 when none
  std::string shortest{};  // the shortest identifier attributed so far
};

// The groups ordered by key, in ascending byte order.
std::vector<leftGroup*> sortedGroups(std::map<std::string, leftGroup>& groups);

// "설정 1개 · 데이터 2개": the counted what-words in their fixed order,
// translated.
std::string describeWhats(const std::map<std::string, int>& whats);

// The items of the "leftovers" rule.
std::vector<Item> scanLeftovers(Ctx& ctx);

}  // namespace sorvo::clean
