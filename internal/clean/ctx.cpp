#include "internal/clean/ctx.h"

namespace sorvo::clean {

void Ctx::addDenied(int n) {
  if (n == 0) return;
  std::lock_guard lock(mu);
  denied += n;
}

std::string Ctx::tilde(std::string_view p) const {
  const std::string& home = Env.Home;
  if (home.empty()) return std::string(p);
  if (p == home) return "~";
  if (p.size() > home.size() && p.starts_with(home) && p[home.size()] == '/')
    return "~" + std::string(p.substr(home.size()));
  return std::string(p);
}

TimePoint Ctx::now() const { return Env.Now ? Env.Now() : std::chrono::system_clock::now(); }

}  // namespace sorvo::clean
