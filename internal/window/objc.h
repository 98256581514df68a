#pragma once
// What the native window needs of the Objective-C runtime beyond Foundation:
// AppKit and WebKit, and the entry points for making a delegate class. The
// runtime itself is loaded by internal/objc, once for the whole program.

#include <cstddef>
#include <span>

#include "internal/errors/errors.h"
#include "internal/objc/objc.h"

namespace sorvo::window {

using objc::cls;
using objc::nsPoint;
using objc::nsRect;
using objc::nsSize;
using objc::nsString;
using objc::Object;
using objc::sel;
using objc::Selector;
using objc::send;

// A method body as the runtime stores it, cast back to its real shape when
// called.
using Method = void (*)();

// The runtime's entry points with those the window adds.
struct Runtime : objc::Runtime {
  Object (*allocateClassPair)(Object superclass, const char* name, std::size_t extraBytes) = nullptr;
  void (*registerClassPair)(Object cls) = nullptr;
  bool (*addMethod)(Object cls, Selector selector, Method body, const char* types) = nullptr;
  int (*isMainThread)() = nullptr;  // pthread_main_np
};

// The libraries the window opens after Foundation, in order.
inline constexpr const char* kLibraries[] = {
    "/System/Library/Frameworks/AppKit.framework/AppKit",
    "/System/Library/Frameworks/WebKit.framework/WebKit",
    "/usr/lib/libSystem.B.dylib",
};

// Opens the libraries in order and binds the entry points. Every failure is,
// or wraps, errWindow; the first library that cannot be opened is named.
errors::ErrorOr<Runtime> loadRuntime(std::span<const char* const> libraries);

// This process's runtime: Foundation (shared with the rest of the program),
// then kLibraries, on the first call only; a failure is as permanent as the
// missing frameworks.
errors::ErrorOr<const Runtime*> runtime();

}  // namespace sorvo::window
