// Installing: the user's request, and the background run that downloads,
// verifies and hands over to the swap script.

#include <stdlib.h>

#include <filesystem>

#include "internal/update/address.h"
#include "internal/update/owned.h"
#include "internal/update/updater.h"

namespace sorvo::update {

namespace {

using namespace std::chrono_literals;

// A new folder "sorvo-update-…" in dir, by its resolved path.
errors::ErrorOr<std::string> makeWorkDir(const std::string& dir) {
  std::string pattern = (dir.empty() ? std::string("/tmp") : dir) + "/sorvo-update-XXXXXX";
  if (!::mkdtemp(pattern.data())) return errors::Fail(errors::FromErrno("mkdtemp"));
  std::error_code ec;
  auto real = std::filesystem::canonical(pattern, ec);
  return ec ? pattern : real.string();
}

}  // namespace

errors::ErrorOr<bool> Updater::Install(std::function<errors::Error(const std::string& url)> open,
                                      std::function<void()> quit) {
  if (!busy_.try_acquire()) return true;
  const update::Info info = Info();
  if (!info.Available) {
    busy_.release();
    return errors::Fail(errNoUpdate);
  }
  const std::string notes = info.URL.empty() ? kProductPage : info.URL;
  if (debug_) {
    log("시험: 업데이트 내역 페이지를 열지 않음(" + notes + ")");
  } else if (errors::Error err = open(notes)) {
    log("업데이트 내역 페이지를 열 수 없습니다: " + err.message());
  }

  std::optional<Plan> plan;
  {
    std::lock_guard lock(mu_);
    plan = plan_;
  }
  if (!plan) {
    // The user installs from the page; busy stays held until we exit.
    quitter_ = std::jthread([quit = std::move(quit)] {
      std::this_thread::sleep_for(500ms);
      quit();
    });
    return false;
  }
  setProgress([&](update::Progress& p) { p = {.Stage = "downloading", .Received = 0, .Total = plan->File.Bytes, .Error = ""}; });
  worker_ = std::jthread([this, plan = *plan, quit = std::move(quit)] {
    errors::Error err = run(plan, quit);
    // After a run that worked we are about to quit and the swap script waits
    // for that: busy stays held, so that no second run replaces the staged
    // copy the script is about to move in.
    if (!err) return;
    log("자동 업데이트 실패: " + err.message());
    setProgress([&](update::Progress& p) {
      p.Stage = "error";
      p.Error = i18n::T(err.message());
    });
    busy_.release();
  });
  return true;
}

errors::Error Updater::run(const Plan& plan, const std::function<void()>& quit) {
  SORVO_TRY_ASSIGN(const auto work, makeWorkDir(host.tempDir));
  auto image = download(work, plan.File);
  if (!image) {
    (void)removeOwned(work);
    return image.error();
  }
  setProgress([](update::Progress& p) { p.Stage = "installing"; });
  if (errors::Error err = apply(plan, *image, work)) {
    (void)removeOwned(work);
    return err;
  }
  setProgress([](update::Progress& p) { p.Stage = "restarting"; });
  log("새 버전 " + plan.Version + " 설치를 위해 Sorvo를 종료합니다.");
  quitter_ = std::jthread([quit] {
    std::this_thread::sleep_for(1500ms);
    quit();
  });
  return {};
}

}  // namespace sorvo::update
