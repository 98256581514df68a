#include "internal/window/window.h"

#include <thread>

#include <gtest/gtest.h>

#include "internal/i18n/i18n.h"
#include "internal/window/objc.h"
#include "internal/window/texts.h"

namespace sorvo::window {
namespace {

TEST(WindowTexts, WindowTitle) {
  struct Case {
    const char *title, *version, *want;
  } cases[] = {
      {"Sorvo", "2.1.3", "Sorvo 2.1.3"},
      {"Sorvo", "", "Sorvo"},
      {"", "2.1.3", " 2.1.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(windowTitle(c.title, c.version), c.want) << c.title << "|" << c.version;
}

TEST(WindowTexts, MainMenuInKorean) {
  i18n::Set("ko");
  const std::vector<Menu> menus = mainMenu("Sorvo");
  ASSERT_EQ(menus.size(), 3u);

  EXPECT_EQ(menus[0].title, "");
  ASSERT_EQ(menus[0].items.size(), 3u);
  EXPECT_EQ(menus[0].items[0].title, "Sorvo 가리기");
  EXPECT_EQ(menus[0].items[0].action, "hide:");
  EXPECT_EQ(menus[0].items[0].key, "h");
  EXPECT_TRUE(menus[0].items[1].isSeparator());
  EXPECT_EQ(menus[0].items[2].title, "Sorvo 종료");
  EXPECT_EQ(menus[0].items[2].action, "terminate:");
  EXPECT_EQ(menus[0].items[2].key, "q");

  EXPECT_EQ(menus[1].title, "편집");
  ASSERT_EQ(menus[1].items.size(), 2u);
  EXPECT_EQ(menus[1].items[0].title, "복사하기");
  EXPECT_EQ(menus[1].items[0].action, "copy:");
  EXPECT_EQ(menus[1].items[1].title, "전체 선택");
  EXPECT_EQ(menus[1].items[1].action, "selectAll:");

  EXPECT_EQ(menus[2].title, "윈도우");
  ASSERT_EQ(menus[2].items.size(), 2u);
  EXPECT_EQ(menus[2].items[0].title, "최소화");
  EXPECT_EQ(menus[2].items[0].action, "performMiniaturize:");
  EXPECT_EQ(menus[2].items[1].title, "닫기");
  EXPECT_EQ(menus[2].items[1].action, "performClose:");

  // Shortcuts are Command plus a lower-case letter; a capital would add Shift.
  for (const Menu& m : menus)
    for (const MenuItem& item : m.items) {
      if (item.isSeparator()) continue;
      EXPECT_TRUE(item.key.size() == 1 && item.key[0] >= 'a' && item.key[0] <= 'z') << item.title;
    }
}

TEST(WindowLoader, MissingLibraryIsThePackageError) {
  const char* libraries[] = {"/nonexistent/libobjc.A.dylib", "/usr/lib/libSystem.B.dylib"};
  auto rt = loadRuntime(libraries);
  ASSERT_FALSE(rt.has_value());
  EXPECT_TRUE(errors::Is(rt.error(), errWindow));
  EXPECT_NE(rt.error().message().find("/nonexistent/libobjc.A.dylib"), std::string::npos) << rt.error().message();
}

Options pageOptions() {
  Options o;
  o.URL = "http://127.0.0.1:1/#token";
  o.Title = "Sorvo";
  o.Version = "2.1.3";
  o.Width = 980;
  o.Height = 720;
  o.MinWidth = 720;
  o.MinHeight = 560;
  return o;
}

// Off the main thread Run fails on every system: before loading where the
// frameworks are missing, at the thread check where they are present.
TEST(WindowRun, OffTheMainThreadIsThePackageError) {
  errors::Error err;
  std::thread([&] { err = window::Run(pageOptions()); }).join();
  EXPECT_EQ(err, errWindow) << err.message();
}

TEST(WindowRun, WithoutTheFrameworksFailsAtOnceEveryTime) {
  if (runtime().has_value()) GTEST_SKIP() << "the frameworks are present: Run would open a real window";
  bool called = false;
  Options o = pageOptions();
  o.OnFail = [&] { called = true; };
  for (int attempt = 0; attempt < 2; ++attempt) {
    errors::Error err = window::Run(o);
    EXPECT_EQ(err, errWindow) << attempt << ": " << err.message();
    EXPECT_EQ(err.message(), "프로그램 창을 만들 수 없습니다");
  }
  EXPECT_FALSE(called);  // a window that never existed loaded no page
  EXPECT_TRUE(errors::Is(runtime().error(), errWindow));
}

TEST(WindowQuit, BeforeRunDoesNothing) {
  Quit();
  front();
  std::thread([] { Quit(); }).join();
  SUCCEED();
}

}  // namespace
}  // namespace sorvo::window
