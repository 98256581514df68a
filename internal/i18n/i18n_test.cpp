#include "internal/i18n/i18n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace sorvo::i18n {
namespace {

using proc::Command;
using proc::Outcome;
using proc::Output;

// Restores the process-wide language and variables a test changes.
class I18n : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* v : {"SORVO_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(v);
    Set("ko");
    SetOS("");
  }
};

proc::Runner prints(std::string out, int* calls = nullptr) {
  return [out, calls](const Command& c) {
    if (calls) ++*calls;
    EXPECT_EQ(c.tool, "/usr/bin/defaults");
    EXPECT_EQ(c.args, (std::vector<std::string>{"read", "-g", "AppleLanguages"}));
    EXPECT_EQ(c.limit, std::chrono::seconds(3));
    return Output{out, Outcome::Exited, 0, {}};
  };
}

proc::Runner missingTool() {
  return [](const Command&) { return Output{"", Outcome::SpawnFailed, -1, errors::New("no tool")}; };
}

TEST(Normalize, MapsSystemTagsToSupportedCodes) {
  struct Case {
    const char* tag;
    const char* want;
  } cases[] = {
      {"ko-KR", "ko"},          {"ko_KR.UTF-8", "ko"},   {"  ja_JP@euro ", "ja"}, {"zh-Hant-TW", "zh-Hant"},
      {"zh-HK", "zh-Hant"},     {"zh_TW", "zh-Hant"},    {"zh-MO", "zh-Hant"},    {"zh-Hans-HK", "zh-Hans"},
      {"zh", "zh-Hans"},        {"zh-SG", "zh-Hans"},    {"zh-Latn-x", "zh-Hans"}, {"pt-PT", "pt-BR"},
      {"pt", "pt-BR"},          {"en-GB", "en"},         {"it-IT", "en"},         {"DE-at", "de"},
      {"fr-CA", "fr"},          {"es_419", "es"},        {"", "en"},              {"C", "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalize(c.tag), c.want) << c.tag;
}

TEST(Format, ReplacesPlaceholdersSequentially) {
  EXPECT_EQ(Format("{0}개 항목", 3), "3개 항목");
  EXPECT_EQ(Format("{1}/{0}/{1}", "a", "b"), "b/a/b");
  // The second replacement also reaches a placeholder the first one inserted.
  EXPECT_EQ(Format("{0} {1}", "{1}", "x"), "x x");
  EXPECT_EQ(Format("{0}: {1}", errors::New("실패"), int64_t{-7}), "실패: -7");
  EXPECT_EQ(Format("{0} {2}", "a"), "a {2}");
}

TEST_F(I18n, KoreanHasNoTableAndReturnsKeys) {
  EXPECT_EQ(Set("ko"), "ko");
  EXPECT_EQ(JSON(), "{}");
  EXPECT_EQ(T("{0}개 항목", 3), "3개 항목");
  EXPECT_EQ(T("없는 키"), "없는 키");
}

TEST_F(I18n, UnsupportedCodeFallsBackToEnglish) {
  EXPECT_EQ(Set("nl"), "en");
  EXPECT_EQ(Lang(), "en");
  EXPECT_EQ(JSON().front(), '{');
  EXPECT_GT(JSON().size(), 2u);
}

TEST_F(I18n, InitPrefersSorvoLangWithoutAskingTheSystem) {
  setenv("SORVO_LANG", "ja_JP.UTF-8", 1);
  int calls = 0;
  EXPECT_EQ(Init(prints("(\n    \"fr-FR\"\n)\n", &calls)), "ja");
  EXPECT_EQ(calls, 0);
}

TEST_F(I18n, InitReadsTheFirstPreferredSystemLanguage) {
  struct Case {
    const char* out;
    const char* want;
  } cases[] = {
      {"(\n    \"zh-Hant-HK\",\n    \"en-US\"\n)\n", "zh-Hant"},
      {"(\n    \"fr-CA\"\n)\n", "fr"},
      {"(\n    \"nl-NL\",\n    \"de-DE\"\n)\n", "en"},
      {"(\n    ko\n)\n", "ko"},
  };
  for (const Case& c : cases) EXPECT_EQ(Init(prints(c.out)), c.want) << c.out;
}

TEST_F(I18n, InitFallsBackToLocaleVariables) {
  setenv("LC_ALL", "C", 1);
  setenv("LC_MESSAGES", "", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(Init(missingTool()), "de");
  setenv("LC_ALL", "POSIX", 1);
  setenv("LANG", "C", 1);
  EXPECT_EQ(Init(missingTool()), "en");
  // A tool that answers nothing usable also falls back.
  setenv("LANG", "es_ES", 1);
  EXPECT_EQ(Init(prints("(\n)\n")), "es");
}

TEST_F(I18n, VariantKeysFollowTheOperatingSystem) {
  Set("en");
  SetOS("windows");
  EXPECT_EQ(T("휴지통 이동 실패"), "Failed to move to the Recycle Bin");
  SetOS("darwin");
  EXPECT_EQ(T("휴지통 이동 실패"), "Failed to move to the Trash");
  Set("de");
  const std::string german = T("휴지통 이동 실패");
  SetOS("windows");
  EXPECT_EQ(T("휴지통 이동 실패"), german);
  EXPECT_NE(german, "휴지통 이동 실패");
}

TEST_F(I18n, TranslatesWhileAnotherThreadSwitchesLanguage) {
  std::jthread writer([] {
    for (int i = 0; i < 200; ++i) Set(i % 2 ? "en" : "ja");
  });
  for (int i = 0; i < 2000; ++i) {
    std::string s = T("준비 중");
    EXPECT_FALSE(s.empty());
  }
}

}  // namespace
}  // namespace sorvo::i18n
