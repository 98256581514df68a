#include "internal/flags/flags.h"

#include <gtest/gtest.h>

namespace sorvo::flags {
namespace {

struct Opts {
  bool serve = false;
  std::string home, os = "darwin";
  int64_t port = 0;
};

Set makeSet(Opts& o) {
  Set s("sorvo");
  s.Bool("serve", &o.serve, "serve only");
  s.String("home", &o.home, "fake home");
  s.String("os", &o.os, "rules");
  s.Int("port", &o.port, "port");
  return s;
}

TEST(Flags, ParsesEveryForm) {
  struct Case {
    std::vector<std::string> args;
    bool serve;
    std::string home, os;
    int64_t port;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, false, "", "darwin", 0, {}},
      {{"-serve", "-home", "/h", "-port=8080"}, true, "/h", "darwin", 8080, {}},
      {{"--serve=false", "--os", "linux"}, false, "", "linux", 0, {}},
      {{"-serve=true", "-home="}, true, "", "darwin", 0, {}},
      {{"-port", "0x1f"}, false, "", "darwin", 31, {}},
      {{"-home", "-serve"}, false, "-serve", "darwin", 0, {}},  // a value may start with a dash
      {{"-serve", "x", "-port", "9"}, true, "", "darwin", 0, {"x", "-port", "9"}},
      {{"-serve", "--", "-port"}, true, "", "darwin", 0, {"-port"}},
      {{"-", "-serve"}, false, "", "darwin", 0, {"-", "-serve"}},
  };
  for (const Case& c : cases) {
    Opts o;
    Set s = makeSet(o);
    auto p = s.Parse(c.args);
    ASSERT_EQ(p.outcome, Set::Outcome::Parsed) << p.message;
    EXPECT_EQ(o.serve, c.serve);
    EXPECT_EQ(o.home, c.home);
    EXPECT_EQ(o.os, c.os);
    EXPECT_EQ(o.port, c.port);
    EXPECT_EQ(p.rest, c.rest);
  }
}

TEST(Flags, RefusesUnknownOptionsAndBadValues) {
  struct Case {
    std::vector<std::string> args;
    Set::Outcome outcome;
    std::string message;
  } cases[] = {
      {{"-psn"}, Set::Outcome::Error, "flag provided but not defined: -psn"},
      {{"-port", "abc"}, Set::Outcome::Error, "invalid value \"abc\" for flag -port: parse error"},
      {{"-port"}, Set::Outcome::Error, "flag needs an argument: -port"},
      {{"-serve=yes"}, Set::Outcome::Error, "invalid boolean value \"yes\" for -serve: parse error"},
      {{"---serve"}, Set::Outcome::Error, "bad flag syntax: ---serve"},
      {{"-=x"}, Set::Outcome::Error, "bad flag syntax: -=x"},
      {{"-h"}, Set::Outcome::Help, ""},
      {{"--help"}, Set::Outcome::Help, ""},
  };
  for (const Case& c : cases) {
    Opts o;
    Set s = makeSet(o);
    auto p = s.Parse(c.args);
    EXPECT_EQ(p.outcome, c.outcome) << c.args[0];
    EXPECT_EQ(p.message, c.message);
  }
}

TEST(Flags, UsageListsOptionsSortedWithDefaults) {
  Opts o;
  EXPECT_EQ(makeSet(o).Usage(),
            "Usage of sorvo:\n"
            "  -home string\n    \tfake home\n"
            "  -os string\n    \trules (default \"darwin\")\n"
            "  -port int\n    \tport\n"
            "  -serve\n    \tserve only\n");
}

TEST(ParseInt, AcceptsTheUsualBases) {
  struct Case {
    const char* s;
    bool ok;
    int64_t want;
  } cases[] = {
      {"0", true, 0},       {"42", true, 42},       {"-7", true, -7},      {"+7", true, 7},
      {"0x1F", true, 31},   {"0o17", true, 15},     {"017", true, 15},     {"0b101", true, 5},
      {"0x_1f", true, 31},  {"1_000", false, 0},    {"0x", false, 0},      {"", false, 0},
      {"12a", false, 0},    {"09", false, 0},       {"0x1__f", false, 0},  {"0x1f_", false, 0},
      {"9223372036854775807", true, INT64_MAX},     {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},            {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(parseInt(c.s, v), c.ok) << c.s;
    if (c.ok) {
      EXPECT_EQ(v, c.want) << c.s;
    }
  }
}

}  // namespace
}  // namespace sorvo::flags
