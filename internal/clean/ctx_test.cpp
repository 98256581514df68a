#include "internal/clean/ctx.h"

#include <gtest/gtest.h>

namespace sorvo::clean {
namespace {

TEST(CtxTilde, HomeAndBelowOnly) {
  Ctx ctx{{.Env = Env{.Home = "/Users/u"}}};
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"/Users/u", "~"},
      {"/Users/u/Library/Caches", "~/Library/Caches"},
      {"/Users/user2/x", "/Users/user2/x"},  // a longer name is not below the home
      {"/tmp/x", "/tmp/x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ctx.tilde(c.in), c.want) << c.in;
  Ctx homeless;
  EXPECT_EQ(homeless.tilde("/x"), "/x");
}

TEST(CtxLib, JoinsUnderTheHomeLibrary) {
  Ctx ctx{{.Env = Env{.Home = "/Users/u"}}};
  EXPECT_EQ(ctx.lib("Caches", std::string("com.foo")), "/Users/u/Library/Caches/com.foo");
  EXPECT_EQ(ctx.lib(), "/Users/u/Library");
}

TEST(CtxDenied, AddsUp) {
  Ctx ctx;
  ctx.addDenied(0);
  ctx.addDenied(2);
  ctx.addDenied(3);
  EXPECT_EQ(ctx.denied, 5);
}

TEST(CtxNow, UsesTheEnvironmentClock) {
  const TimePoint fixed = TimePoint{} + std::chrono::hours(24 * 365 * 50);
  Ctx ctx{{.Env = Env{.Now = [&] { return fixed; }}}};
  EXPECT_EQ(ctx.now(), fixed);
  Ctx clockless;
  EXPECT_GT(clockless.now(), fixed);  // the wall clock
}

}  // namespace
}  // namespace sorvo::clean
