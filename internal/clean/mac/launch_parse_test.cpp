#include "internal/clean/mac/launch_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/clean/mac/mac_test_print.h"

namespace sorvo::clean {
namespace {

constexpr LaunchState loaded(int64_t pid) { return {.PID = pid, .Loaded = true}; }

// "launchctl list" for a user: tab-separated columns, "-" for no process.
constexpr std::string_view kList =
    "PID\tStatus\tLabel\n"
    "-\t0\tcom.example.agent\n"
    "523\t0\tcom.example.worker\n"
    "-\t78\tcom.example.crashed\n"
    "1045\t-9\tcom.example.signalled\n"
    "88\t0\tcom.example.two words\n"
    "\n"
    "99\tcom.example.short\n";

TEST(ParseLaunchList, ReadsRowsOfThreeFields) {
  LaunchStates states;
  parseLaunchList(kList, states);
  EXPECT_EQ(states, (LaunchStates{{"com.example.agent", loaded(0)},
                                  {"com.example.worker", loaded(523)},
                                  {"com.example.crashed", loaded(0)},
                                  {"com.example.signalled", loaded(1045)}}));
}

TEST(ParseLaunchList, KeepsWhatTheListDoesNotSpeakAbout) {
  LaunchStates states{{"com.example.agent", {.PID = 17, .Disabled = true}},
                      {"com.example.other", {.Enabled = true}}};
  parseLaunchList("-\t0\tcom.example.agent\r\n", states);
  EXPECT_EQ(states, (LaunchStates{{"com.example.agent", {.PID = 17, .Loaded = true, .Disabled = true}},
                                  {"com.example.other", {.Enabled = true}}}));
}

// "launchctl print system", cut down: the services block sits among other
// blocks, and some lines outside it happen to have three fields.
constexpr std::string_view kPrint =
    "system = {\n"
    "\ttype = system\n"
    "\thandle = 0\n"
    "\tcreator = launchd[1]\n"
    "\tactive count = 512\n"
    "\tenvironment = {\n"
    "\t\tPATH => /usr/bin:/bin\n"
    "\t}\n"
    "\n"
    "\tservices = {\n"
    "\t\t     330      - \tcom.example.daemon\n"
    "\t\t       0     78 \tcom.example.exited\n"
    "\t\t       -      - \tcom.example.idle\n"
    "\t\t  a line with more fields\n"
    "\t\tsolo\n"
    "\t}\n"
    "\n"
    "\tunmanaged processes = {\n"
    "\t\t     700      - \tcom.example.after\n"
    "\t}\n"
    "\tservices = {\n"
    "\t\t     701      - \tcom.example.second.block\n"
    "\t}\n"
    "}\n";

TEST(ParseLaunchPrint, ReadsOnlyTheFirstServicesBlock) {
  LaunchStates states{{"com.example.idle", {.PID = 5, .Disabled = true}}};
  parseLaunchPrint(kPrint, states);
  EXPECT_EQ(states, (LaunchStates{{"com.example.daemon", loaded(330)},
                                  {"com.example.exited", loaded(0)},
                                  {"com.example.idle", {.PID = 5, .Loaded = true, .Disabled = true}}}));
}

TEST(ParseLaunchPrint, NothingWithoutAServicesBlock) {
  LaunchStates states;
  parseLaunchPrint("system = {\n\tcreator = launchd[1]\n\tservices = {}\n\t1 - com.x\n}\n", states);
  EXPECT_TRUE(states.empty());
}

TEST(ParseDisabled, ReadsQuotedLabelsAndTheirWord) {
  const LaunchState before{.PID = 7, .Loaded = true};
  const LaunchState off{.PID = 7, .Loaded = true, .Disabled = true};
  const LaunchState on{.PID = 7, .Loaded = true, .Enabled = true};
  struct Case {
    std::string_view line;
    LaunchState want;  // state of com.x afterwards
  } cases[] = {
      {"\"com.x\" => disabled", off},
      {"\"com.x\" => true", off},
      {"\"com.x\" => enabled", on},
      {"\"com.x\" => false", on},
      {"\t\"com.x\"=>disabled  ", off},
      {"\"com.x\" \t=>\t enabled", on},
      {"\"com.x\" => unknown_word", before},
      {"com.x => disabled", before},
      {"\"com.x => disabled", before},
      {"\"com.x\" => disabled extra", before},
      {"\"com.x\" => dis-abled", before},
      {"\"com.x\" => [ com.example.app ]", before},
      {"\"com.x\" =>", before},
      {"\"com.x\" = > disabled", before},
      {"\"com.x\" \v=> disabled", before},
  };
  for (const auto& c : cases) {
    LaunchStates states{{"com.x", before}};
    parseDisabled(c.line, states);
    EXPECT_EQ(states, (LaunchStates{{"com.x", c.want}})) << c.line;
  }
}

TEST(ParseDisabled, UnknownWordClearsAnEarlierMark) {
  LaunchStates states;
  parseDisabled(
      "disabled services = {\n"
      "\t\"com.example.flip\" => disabled\n"
      "\t\"com.example.flip\" => maybe\n"
      "\t\"com.example.gone\" => true\n"
      "\t\"\" => disabled\n"
      "\t\"com.example.with space\" => enabled\n"
      "}\n",
      states);
  EXPECT_EQ(states, (LaunchStates{{"com.example.flip", {}},
                                  {"com.example.gone", {.Disabled = true}},
                                  {"com.example.with space", {.Enabled = true}}}));
}

// The adapter reads a domain's job list first and its disabled table second.
TEST(LaunchParsers, ListAndDisabledTableCombinePerLabel) {
  LaunchStates user;
  parseLaunchList(kList, user);
  parseDisabled("disabled services = {\n\t\"com.example.worker\" => disabled\n"
                "\t\"com.example.unlisted\" => enabled\n}\n",
                user);
  EXPECT_EQ(user.at("com.example.worker"), (LaunchState{.PID = 523, .Loaded = true, .Disabled = true}));
  EXPECT_EQ(user.at("com.example.unlisted"), (LaunchState{.Enabled = true}));
  EXPECT_EQ(user.at("com.example.agent"), loaded(0));

  LaunchStates system;
  parseLaunchPrint(kPrint, system);
  parseDisabled("\"com.example.daemon\" => false\n", system);
  EXPECT_EQ(system.at("com.example.daemon"), (LaunchState{.PID = 330, .Loaded = true, .Enabled = true}));
}

// A line of exactly the limit is read; the first longer one ends the parser
// and the rows before it stand.
TEST(LaunchParsers, LineOverTheLimitEndsTheParse) {
  struct Case {
    const char* name;
    void (*parse)(std::string_view, LaunchStates&) noexcept;
    std::size_t limit;
    std::string (*row)(std::string_view label);
    std::string before, after;  // text around the long lines
  } cases[] = {
      {"list", parseLaunchList, kLaunchListLine, [](std::string_view l) { return "1 0 " + std::string(l); },
       "PID\tStatus\tLabel\n", ""},
      {"disabled", parseDisabled, kDisabledLine,
       [](std::string_view l) { return "\"" + std::string(l) + "\" => disabled"; }, "", ""},
      {"print", parseLaunchPrint, kLaunchPrintLine, [](std::string_view l) { return "1 0 " + std::string(l); },
       "services = {\n", "}\n"},
  };
  for (const auto& c : cases) {
    const std::string exactLabel(c.limit - c.row("").size(), 'x');
    const std::string exact = c.row(exactLabel);
    const std::string tooLong = c.row(std::string(exactLabel.size() + 1, 'y'));
    ASSERT_EQ(exact.size(), c.limit);
    const std::string text = c.before + c.row("first") + "\n" + exact + "\n" + tooLong + "\n" +
                             c.row("later") + "\n" + c.after;

    LaunchStates states;
    c.parse(text, states);
    EXPECT_EQ(states.size(), 2u) << c.name;
    EXPECT_TRUE(states.contains("first")) << c.name;
    EXPECT_TRUE(states.contains(exactLabel)) << c.name;
    EXPECT_FALSE(states.contains("later")) << c.name;
  }
}

}  // namespace
}  // namespace sorvo::clean
