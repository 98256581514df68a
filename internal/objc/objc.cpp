#include "internal/objc/objc.h"

#include <dlfcn.h>

#include <string>

namespace sorvo::objc {

void* symbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

errors::ErrorOr<Runtime> load(std::span<const char* const> libraries) {
  for (const char* path : libraries) {
    if (dlopen(path, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      const char* why = dlerror();
      return errors::Fail(errors::New(why ? why : std::string(path) + ": cannot be opened"));
    }
  }
  Runtime rt;
  if (!bind(rt.getClass, "objc_getClass") || !bind(rt.registerSelector, "sel_registerName") ||
      !bind(rt.msgSend, "objc_msgSend"))
    return errors::Fail(errors::New("the Objective-C runtime lacks an entry point"));
  return rt;
}

errors::ErrorOr<const Runtime*> foundation() {
  static constexpr const char* libraries[] = {kLibobjc, kFoundation};
  static const errors::ErrorOr<Runtime> loaded = load(libraries);
  SORVO_TRY(loaded);
  return &*loaded;
}

Object nsString(const Runtime& rt, std::string_view text) {
  const std::string terminated(text);
  return send(rt, cls(rt, "NSString"), "stringWithUTF8String:", terminated.c_str());
}

}  // namespace sorvo::objc
