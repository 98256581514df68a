#pragma once
// A small fake macOS home for the rule tests: a temporary folder, the
// in-memory system whose installed and running lists the test fills, and
// the scan context built from them with a fixed clock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "internal/clean/ctx.h"
#include "internal/clean/engine.h"
#include "internal/clean/mac/fake_mac.h"
#include "internal/clean/test_support.h"
#include "internal/i18n/i18n.h"

namespace sorvo::clean::testing {

class FakeHome : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("ko");
    auto e = DefaultEnv(home.path());
    ASSERT_TRUE(e);
    env = *e;
    env.Now = [this] { return now; };
    sys->Home = home.path();
  }
  void TearDown() override { i18n::Set("ko"); }

  // A context as the engine builds it for one rule, from the system's
  // current answers.
  Ctx& ctx() {
    auto installed = std::make_shared<Installed>(sys->Installed());
    auto running = std::make_shared<const Running>(sys->Running());
    installed->AddRunning(running.get());
    ctx_ = std::make_unique<Ctx>();
    ctx_->Env = env;
    ctx_->Sys = sys;
    ctx_->Installed = std::move(installed);
    ctx_->Running = std::move(running);
    ctx_->FullDisk = sys->FullDisk;
    return *ctx_;
  }

  // A file of bytes bytes at rel, last modified age ago (with its folders
  // below the home's Library or top level).
  std::string file(const std::string& rel, size_t bytes = 4096,
                   std::chrono::system_clock::duration age = std::chrono::hours(24 * 30)) {
    std::string p = home.file(rel, std::string(bytes, 'x'));
    setTreeTime(p, now - age);
    return p;
  }

  TempDir home;
  TimePoint now = std::chrono::system_clock::now();
  Env env;
  std::shared_ptr<FakeMac> sys = std::make_shared<FakeMac>();

 private:
  std::unique_ptr<Ctx> ctx_;
};

// What a test usually checks of an item.
inline std::vector<std::string> names(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& it : items) out.push_back(it.Name);
  return out;
}

inline std::vector<std::string> paths(const Item& item) {
  std::vector<std::string> out;
  for (const Target& t : item.Paths) out.push_back(t.Path);
  return out;
}

}  // namespace sorvo::clean::testing
