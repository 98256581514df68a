#include "internal/server/failed.h"

#include <unordered_set>

#include "internal/clean/guard.h"

namespace sorvo::server {

clean::Result failedClean(const clean::Report& report, const std::vector<std::string>& ids, const errors::Error& why) {
  const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  const std::string text = clean::reason(why);
  clean::Result res;
  for (const clean::Category& c : report.Categories) {
    clean::Done done{.CatID = c.ID, .Name = c.Name, .Action = c.Action};
    for (const clean::Item& it : c.Items) {
      if (!wanted.contains(it.ID) || it.Locked) continue;
      done.Skipped++;
      for (const clean::Target& t : it.Paths) res.Skipped.push_back({it.Name, t.Path, text});
    }
    if (done.Skipped > 0) res.Cats.push_back(std::move(done));
  }
  return res;
}

clean::SecResult failedSecRemoval(const clean::SecReport& report, const std::vector<std::string>& ids,
                                  const errors::Error& why) {
  clean::SecResult res;
  for (const clean::SecProgram* p : clean::chosenPrograms(report, ids))
    res.Failed.push_back({.Name = p->Name, .Reason = clean::reason(why)});
  return res;
}

}  // namespace sorvo::server
