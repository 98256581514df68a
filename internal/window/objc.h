#pragma once
// The Objective-C runtime with Foundation, AppKit and WebKit, opened while the
// program runs so that nothing is compiled or linked against Apple's
// frameworks. Where they are missing (every system but macOS) loading fails
// and the caller shows the page some other way.

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "internal/errors/errors.h"

namespace sorvo::window {

// Opaque stand-ins for the runtime's id and SEL; a class is an object too.
struct ObjcObject;
struct ObjcSelector;
using Object = ObjcObject*;
using Selector = ObjcSelector*;
// A method body as the runtime stores it, cast back to its real shape when
// called.
using Method = void (*)();

// Geometry passed by value to AppKit: CGPoint, CGSize and CGRect of 64-bit
// systems.
struct nsPoint {
  double X = 0, Y = 0;
};
struct nsSize {
  double W = 0, H = 0;
};
struct nsRect {
  nsPoint Origin;
  nsSize Size;
};

// The runtime's entry points. BOOL is one byte holding 0 or 1 on both Apple
// ABIs, so bool stands for it in every signature.
struct Runtime {
  Object (*getClass)(const char* name);
  Selector (*registerSelector)(const char* name);
  Object (*allocateClassPair)(Object superclass, const char* name, std::size_t extraBytes);
  void (*registerClassPair)(Object cls);
  bool (*addMethod)(Object cls, Selector selector, Method body, const char* types);
  Method msgSend;  // objc_msgSend: only ever called through send's exact shapes
  int (*isMainThread)();  // pthread_main_np
};

// The libraries the window needs, in the order they are opened.
inline constexpr const char* kLibraries[] = {
    "/usr/lib/libobjc.A.dylib",
    "/System/Library/Frameworks/Foundation.framework/Foundation",
    "/System/Library/Frameworks/AppKit.framework/AppKit",
    "/System/Library/Frameworks/WebKit.framework/WebKit",
    "/usr/lib/libSystem.B.dylib",
};

// Opens the libraries in order and binds the entry points. Every failure is,
// or wraps, errWindow; the first library that cannot be opened is named.
errors::Result<Runtime> loadRuntime(std::span<const char* const> libraries);

// This process's runtime, loaded from kLibraries on the first call only; a
// failure is as permanent as the missing frameworks.
errors::Result<const Runtime*> runtime();

// The argument types the framework methods used here take, kept to those of
// fixed width so that no call can pass an int where the method reads a long.
template <class T>
inline constexpr bool isMessageArgument =
    std::is_same_v<T, Object> || std::is_same_v<T, Selector> || std::is_same_v<T, bool> ||
    std::is_same_v<T, long> || std::is_same_v<T, unsigned long> || std::is_same_v<T, const void*> ||
    std::is_same_v<T, const char*> || std::is_same_v<T, nsRect> || std::is_same_v<T, nsSize>;

// Sends a message by calling objc_msgSend cast to the exact shape of the
// method: the result type R and the argument types as given. The variadic
// declaration cannot be called directly, since structures and floating-point
// values travel differently in a variadic call.
template <class R = Object, class... A>
R send(const Runtime& rt, Object receiver, const char* selector, A... args) {
  static_assert((isMessageArgument<A> && ...), "pass exactly the type the method declares");
  using Shape = R (*)(Object, Selector, A...);
  return reinterpret_cast<Shape>(rt.msgSend)(receiver, rt.registerSelector(selector), args...);
}

inline Object cls(const Runtime& rt, const char* name) { return rt.getClass(name); }
inline Selector sel(const Runtime& rt, const char* name) { return rt.registerSelector(name); }

// An autoreleased NSString holding the text.
Object nsString(const Runtime& rt, std::string_view text);

}  // namespace sorvo::window
