#include "internal/server/failed.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "internal/i18n/i18n.h"

namespace sorvo::server {
namespace {

// A clean that threw tells every chosen item as skipped, never one it was not
// asked for and never a locked one, and claims nothing freed.
TEST(FailedClean, TellsEveryChosenTargetAsSkipped) {
  i18n::Set("ko");
  clean::Report report{
      .ID = 1,
      .Categories = {
          clean::Category{.ID = "logs",
                          .Name = "로그",
                          .Action = clean::Action::Delete,
                          .Items = {clean::Item{.ID = "logs/0", .Name = "a", .Paths = {{.Path = "/h/a"}, {.Path = "/h/b"}}},
                                    clean::Item{.ID = "logs/1", .Name = "locked", .Locked = true, .Paths = {{.Path = "/h/l"}}},
                                    clean::Item{.ID = "logs/2", .Name = "unchosen", .Paths = {{.Path = "/h/u"}}}}},
          clean::Category{.ID = "temp", .Name = "임시", .Items = {clean::Item{.ID = "temp/0", .Paths = {{.Path = "/t"}}}}}}};
  const errors::Error why = orFailed([]() -> errors::Error { throw std::runtime_error("no memory"); },
                                     [](const errors::Error& err) { return err; });
  EXPECT_EQ(why.message(), "no memory");
  clean::Result res = failedClean(report, {"logs/0", "logs/1"}, why);
  EXPECT_EQ(res.Deleted + res.Trashed, 0);
  ASSERT_EQ(res.Cats.size(), 1u);
  EXPECT_EQ(res.Cats[0].CatID, "logs");
  EXPECT_EQ(res.Cats[0].Items, 0);
  EXPECT_EQ(res.Cats[0].Skipped, 1);
  ASSERT_EQ(res.Skipped.size(), 2u);
  EXPECT_EQ(res.Skipped[0].Path, "/h/a");
  EXPECT_EQ(res.Skipped[1].Path, "/h/b");
  EXPECT_EQ(res.Skipped[0].Reason, "삭제 실패");
}

}  // namespace
}  // namespace sorvo::server
