#include "internal/window/objc.h"

#include "internal/window/window.h"

namespace sorvo::window {

errors::ErrorOr<Runtime> loadRuntime(std::span<const char* const> libraries) {
  auto core = objc::load(libraries);
  if (!core) return errors::Fail(errors::Wrap(errWindow, core.error().message()));
  Runtime rt;
  static_cast<objc::Runtime&>(rt) = *core;
  if (!objc::bind(rt.allocateClassPair, "objc_allocateClassPair") ||
      !objc::bind(rt.registerClassPair, "objc_registerClassPair") || !objc::bind(rt.addMethod, "class_addMethod") ||
      !objc::bind(rt.isMainThread, "pthread_main_np"))
    return errors::Fail(errors::Wrap(errWindow, "the Objective-C runtime lacks an entry point"));
  if (rt.getClass("NSApplication") == nullptr || rt.getClass("WKWebView") == nullptr) return errors::Fail(errWindow);
  return rt;
}

errors::ErrorOr<const Runtime*> runtime() {
  static const errors::ErrorOr<Runtime> loaded = []() -> errors::ErrorOr<Runtime> {
    auto base = objc::foundation();
    if (!base) return errors::Fail(errors::Wrap(errWindow, base.error().message()));
    return loadRuntime(kLibraries);
  }();
  SORVO_TRY(loaded);
  return &*loaded;
}

}  // namespace sorvo::window
