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

std::optional<Item> Ctx::pathItem(std::string name, const std::string& path, Mode mode) {
  const Measurement m = measure(path);
  addDenied(static_cast<int>(m.Denied));
  if (m.Bytes == 0) return std::nullopt;
  return Item{.Name = std::move(name),
              .Detail = tilde(path),
              .Size = m.Bytes,
              .Files = m.Files,
              .Checked = true,
              .Paths = {Target{.Path = path, .Size = m.Bytes, .Mode = mode}},
              .newest = m.Newest.value_or(TimePoint{})};
}

}  // namespace sorvo::clean
