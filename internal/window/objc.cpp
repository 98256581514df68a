#include "internal/window/objc.h"

#include <dlfcn.h>

#include <string>

#include "internal/window/window.h"

namespace sorvo::window {

namespace {

template <class F>
bool bind(F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  return slot != nullptr;
}

}  // namespace

errors::Result<Runtime> loadRuntime(std::span<const char* const> libraries) {
  // Opened globally and never closed: the frameworks stay for the life of
  // the process and must see each other's symbols.
  for (const char* path : libraries) {
    if (dlopen(path, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      const char* why = dlerror();
      return errors::Fail(errors::Wrap(errWindow, why ? why : path));
    }
  }
  Runtime rt{};
  if (!bind(rt.getClass, "objc_getClass") || !bind(rt.registerSelector, "sel_registerName") ||
      !bind(rt.allocateClassPair, "objc_allocateClassPair") || !bind(rt.registerClassPair, "objc_registerClassPair") ||
      !bind(rt.addMethod, "class_addMethod") || !bind(rt.msgSend, "objc_msgSend") ||
      !bind(rt.isMainThread, "pthread_main_np"))
    return errors::Fail(errors::Wrap(errWindow, "the Objective-C runtime lacks an entry point"));
  if (rt.getClass("NSApplication") == nullptr || rt.getClass("WKWebView") == nullptr) return errors::Fail(errWindow);
  return rt;
}

errors::Result<const Runtime*> runtime() {
  static const errors::Result<Runtime> loaded = loadRuntime(kLibraries);
  if (!loaded) return errors::Fail(loaded.error());
  return &*loaded;
}

Object nsString(const Runtime& rt, std::string_view text) {
  const std::string terminated(text);
  return send(rt, cls(rt, "NSString"), "stringWithUTF8String:", terminated.c_str());
}

}  // namespace sorvo::window
