#include "internal/objc/objc.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvo::objc {
namespace {

TEST(ObjcLoad, NamesTheFirstLibraryThatCannotBeOpened) {
  const char* libraries[] = {"/nonexistent/libobjc.A.dylib", kFoundation};
  auto rt = load(libraries);
  ASSERT_FALSE(rt.has_value());
  EXPECT_NE(rt.error().message().find("/nonexistent/libobjc.A.dylib"), std::string::npos) << rt.error().message();
}

TEST(ObjcLoad, FoundationIsLoadedOnceWhateverTheOutcome) {
  auto first = foundation();
  auto second = foundation();
  ASSERT_EQ(first.has_value(), second.has_value());
  if (first) {
    EXPECT_EQ(*first, *second);
    EXPECT_NE(cls(**first, "NSFileManager"), nullptr);
  } else {
    EXPECT_EQ(first.error(), second.error());  // the same value, not a second attempt
  }
}

// A runtime whose objc_msgSend is a function of exactly the shape a call
// casts it to, so that send can be checked where no runtime exists.
Selector lastSelector;
Selector registerSelector(const char* name) {
  static std::string names[8];
  static int used = 0;
  for (int i = 0; i < used; ++i)
    if (names[i] == name) return reinterpret_cast<Selector>(&names[i]);
  names[used] = name;
  return reinterpret_cast<Selector>(&names[used++]);
}
Object getClass(const char* name) { return reinterpret_cast<Object>(const_cast<char*>(name)); }

long scaled(Object receiver, Selector selector, long by, nsSize size) {
  lastSelector = selector;
  return reinterpret_cast<long>(receiver) * by + static_cast<long>(size.W * size.H);
}

std::string received;
Object stringWithUTF8String(Object, Selector selector, const char* text) {
  lastSelector = selector;
  received = text;
  return reinterpret_cast<Object>(&received);
}

TEST(ObjcSend, CallsTheRuntimeInTheShapeOfTheMethod) {
  Runtime rt{.getClass = getClass, .registerSelector = registerSelector,
             .msgSend = reinterpret_cast<void (*)()>(&scaled)};
  long got = send<long>(rt, reinterpret_cast<Object>(3), "scaleBy:size:", 7L, nsSize{2, 5});
  EXPECT_EQ(got, 3 * 7 + 10);
  EXPECT_EQ(lastSelector, sel(rt, "scaleBy:size:"));
  EXPECT_NE(lastSelector, sel(rt, "other"));
}

TEST(ObjcSend, StringsArriveTerminatedWhateverTheViewHolds) {
  Runtime rt{.getClass = getClass, .registerSelector = registerSelector,
             .msgSend = reinterpret_cast<void (*)()>(&stringWithUTF8String)};
  const std::string_view view = std::string_view("/Users/kim/파일.txt and more").substr(0, 21);
  Object made = nsString(rt, view);
  EXPECT_EQ(made, reinterpret_cast<Object>(&received));
  EXPECT_EQ(received, "/Users/kim/파일.txt");
  EXPECT_EQ(lastSelector, sel(rt, "stringWithUTF8String:"));
}

}  // namespace
}  // namespace sorvo::objc
