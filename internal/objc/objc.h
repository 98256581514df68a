#pragma once
// The Objective-C runtime with Foundation, opened while the program runs so
// that nothing is compiled or linked against Apple's frameworks. The native
// window and the move to the Trash both talk to Foundation through this one
// loader. Where the libraries are missing (every system but macOS) loading
// fails and each caller takes its own way out.

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "internal/errors/errors.h"

namespace sorvo::objc {

// Opaque stand-ins for the runtime's id and SEL; a class is an object too.
struct ObjcObject;
struct ObjcSelector;
using Object = ObjcObject*;
using Selector = ObjcSelector*;

// Foundation's geometry as methods take it by value: NSPoint, NSSize and
// NSRect of 64-bit systems.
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

// The runtime's entry points every caller needs.
struct Runtime {
  Object (*getClass)(const char* name) = nullptr;
  Selector (*registerSelector)(const char* name) = nullptr;
  void (*msgSend)() = nullptr;  // objc_msgSend: only ever called through send's exact shapes
};

inline constexpr const char* kLibobjc = "/usr/lib/libobjc.A.dylib";
inline constexpr const char* kFoundation = "/System/Library/Frameworks/Foundation.framework/Foundation";

// Opens the libraries in order, resolved at once and globally (they stay for
// the life of the process and must see each other's symbols), then binds the
// runtime's entry points. The error names the first library that cannot be
// opened.
errors::ErrorOr<Runtime> load(std::span<const char* const> libraries);

// libobjc and Foundation, loaded on the first call only: a failure is as
// permanent as the missing libraries, and every later call returns it.
errors::ErrorOr<const Runtime*> foundation();

// The address of the function called name in the libraries opened so far,
// or nullptr.
void* symbol(const char* name);

// Points slot at the function called name; false when there is none.
template <class F>
bool bind(F& slot, const char* name) {
  slot = reinterpret_cast<F>(symbol(name));
  return slot != nullptr;
}

// The argument types the framework methods used here take, kept to those of
// fixed width so that no call can pass an int where the method reads a long.
// BOOL is one byte holding 0 or 1 on both Apple ABIs, so bool stands for it.
template <class T>
inline constexpr bool isMessageArgument =
    std::is_same_v<T, Object> || std::is_same_v<T, Selector> || std::is_same_v<T, bool> ||
    std::is_same_v<T, long> || std::is_same_v<T, unsigned long> || std::is_same_v<T, const void*> ||
    std::is_same_v<T, const char*> || std::is_same_v<T, char*> || std::is_same_v<T, Object*> ||
    std::is_same_v<T, nsRect> || std::is_same_v<T, nsSize>;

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

// An autoreleased NSString holding the text; nil when the text is not UTF-8.
Object nsString(const Runtime& rt, std::string_view text);

}  // namespace sorvo::objc
