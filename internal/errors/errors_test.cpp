#include "internal/errors/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace sorvo::errors {
namespace {

const Error errA = New("첫째");
const Error errB = New("둘째");

TEST(Errors, SuccessIsEmpty) {
  Error ok;
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.message(), "");
  EXPECT_FALSE(Is(ok, errA));
  EXPECT_FALSE(Is(errA, ok));
}

TEST(Errors, SentinelsCompareByIdentityNotText) {
  Error same_text = New("첫째");
  EXPECT_TRUE(Is(errA, errA));
  EXPECT_FALSE(Is(same_text, errA));
  EXPECT_EQ(same_text.message(), errA.message());
}

TEST(Errors, WrapAddsDetailAndKeepsChain) {
  Error e = Wrap(errA, "detail");
  EXPECT_EQ(e.message(), "첫째: detail");
  EXPECT_TRUE(Is(e, errA));
  EXPECT_FALSE(Is(e, errB));
  Error outer = Wrap(e, "more");
  EXPECT_EQ(outer.message(), "첫째: detail: more");
  EXPECT_TRUE(Is(outer, errA));
  EXPECT_TRUE(Is(outer, e));
}

TEST(Errors, WrapOfDetailOnlyKeepsTheCauseOutOfTheChain) {
  // "%w: %v": the cause's text is there but it is not matched.
  Error cause = Sys(EACCES, "open x");
  Error e = Wrap(errA, cause.message());
  EXPECT_TRUE(Is(e, errA));
  EXPECT_FALSE(IsErrno(e, EACCES));
}

TEST(Errors, WrapBothMatchesEitherChain) {
  Error e = WrapBoth(errA, Sys(EACCES, "rename"));
  EXPECT_TRUE(Is(e, errA));
  EXPECT_TRUE(IsErrno(e, EACCES));
  EXPECT_FALSE(IsErrno(e, EPERM));
  EXPECT_EQ(e.message().rfind("첫째: rename: ", 0), 0u);
  EXPECT_EQ(WrapBoth(Error{}, errB), errB);
  EXPECT_EQ(WrapBoth(errA, Error{}), errA);
}

TEST(Errors, SysCarriesErrno) {
  Error e = Sys(ENOENT, "stat /x");
  EXPECT_EQ(e.errnum(), ENOENT);
  EXPECT_TRUE(IsErrno(e, ENOENT));
  EXPECT_TRUE(IsErrno(Wrap(e, "ctx"), ENOENT));
  EXPECT_EQ(Sys(EBUSY).message(), std::strerror(EBUSY));
  errno = EPERM;
  EXPECT_TRUE(IsErrno(FromErrno("x"), EPERM));
}

Error failsWith(const Error& e) {
  SORVO_TRY(e);
  return New("reached");
}

TEST(Errors, TryPropagatesOnlyFailures) {
  EXPECT_EQ(failsWith(errA), errA);
  EXPECT_EQ(failsWith(Error{}).message(), "reached");
}

ErrorOr<int> half(int n) {
  if (n % 2) return Fail(Wrap(errB, "odd"));
  return n / 2;
}

TEST(Errors, ErrorOrCarriesValueOrError) {
  EXPECT_EQ(half(4).value(), 2);
  auto r = half(3);
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), errB));
}

// A quarter through two halvings: the first failure leaves at once, with the
// value never read.
ErrorOr<int> quarter(int n, int* reached) {
  SORVO_TRY_ASSIGN(int h, half(n));
  ++*reached;
  SORVO_TRY_ASSIGN(h, half(h));
  ++*reached;
  return h;
}

// SORVO_TRY in an ErrorOr function, on an Error and on an ErrorOr.
ErrorOr<std::string> checked(const Error& first, int n) {
  SORVO_TRY(first);
  SORVO_TRY(half(n));
  return std::string("ok");
}

TEST(Errors, TryAssignYieldsTheValueOrReturnsTheFailure) {
  struct Case {
    int n;
    int reached;  // statements after a TRY_ASSIGN that ran
    bool ok;
  } cases[] = {{8, 2, true}, {6, 1, false}, {3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    int reached = 0;
    auto r = quarter(c.n, &reached);
    EXPECT_EQ(reached, c.reached);
    ASSERT_EQ(bool(r), c.ok);
    if (c.ok)
      EXPECT_EQ(*r, c.n / 4);
    else
      EXPECT_TRUE(Is(r.error(), errB));
  }
  EXPECT_EQ(checked(errA, 2).error(), errA);
  EXPECT_TRUE(Is(checked(Error{}, 3).error(), errB));
  EXPECT_EQ(checked(Error{}, 2).value(), "ok");
}

Error viaResult(int n) {
  SORVO_TRY(half(n));
  return {};
}

TEST(Errors, TryInAnErrorFunctionDropsTheValue) {
  EXPECT_TRUE(Is(viaResult(3), errB));
  EXPECT_FALSE(viaResult(2));
}

}  // namespace
}  // namespace sorvo::errors
