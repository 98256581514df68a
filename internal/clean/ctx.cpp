#include "internal/clean/ctx.h"

#include "internal/clean/fs/measure.h"
#include "internal/clean/text.h"

namespace sorvo::clean {

void Ctx::addDenied(int n) {
  if (n == 0) return;
  std::lock_guard lock(mu);
  denied += n;
}

std::string Ctx::tilde(std::string_view p) const { return tildePath(p, Env.Home); }

TimePoint Ctx::now() const { return Env.Now ? Env.Now() : std::chrono::system_clock::now(); }

std::vector<DirEntry> Ctx::list(const std::string& dir) {
  auto entries = listEntries(dir);
  if (entries) return std::move(*entries);
  if (isDenied(entries.error())) addDenied(1);
  return {};
}

namespace {

Item measuredItem(const Ctx& ctx, std::string name, const std::string& path, Mode mode, const Measurement& m) {
  return Item{.Name = std::move(name),
              .Detail = ctx.tilde(path),
              .Size = m.Bytes,
              .Files = m.Files,
              .Checked = true,
              .Paths = {Target{.Path = path, .Size = m.Bytes, .Mode = mode}},
              .newest = m.Newest.value_or(TimePoint{})};
}

}  // namespace

std::optional<Item> Ctx::pathItem(std::string name, const std::string& path, Mode mode) {
  const Measurement m = measure(path);
  addDenied(static_cast<int>(m.Denied));
  if (m.Bytes == 0) return std::nullopt;
  return measuredItem(*this, std::move(name), path, mode, m);
}

std::vector<Item> Ctx::pathItems(std::vector<PathCandidate> candidates) {
  const std::vector<Measurement> measured = measureEach(candidates, &PathCandidate::path);
  std::vector<Item> items;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Measurement& m = measured[i];
    addDenied(static_cast<int>(m.Denied));
    if (m.Bytes == 0) continue;
    PathCandidate& c = candidates[i];
    items.push_back(measuredItem(*this, std::move(c.name), c.path, c.mode, m));
    items.back().InUse = std::move(c.inUse);
  }
  return items;
}

}  // namespace sorvo::clean
