// Moving to the Trash: this process's own moves through Foundation's file
// manager, and the moves that need an administrator through the Finder.

#include <cstring>

#include "internal/clean/mac/mac_system.h"
#include "internal/clean/mac/mac_tool_output.h"
#include "internal/clean/fs/walk.h"
#include "internal/objc/objc.h"

namespace sorvo::clean {

namespace {

using namespace std::chrono_literals;
using objc::cls;
using objc::Object;
using objc::send;

// Foundation with its file manager, looked up on the first Trash only; a
// failure stays the answer of every later one.
errors::ErrorOr<const objc::Runtime*> fileManagerRuntime() {
  static const errors::ErrorOr<const objc::Runtime*> loaded = []() -> errors::ErrorOr<const objc::Runtime*> {
    auto rt = objc::foundation();
    if (!rt) return rt;
    if (cls(**rt, "NSFileManager") == nullptr) return errors::Fail(errors::New("NSFileManager 없음"));
    return rt;
  }();
  return loaded;
}

// Foundation hands its answers to the innermost autorelease pool; one per
// call keeps them from piling up on threads that have none, and is drained
// on every way out.
class AutoreleasePool {
 public:
  explicit AutoreleasePool(const objc::Runtime& rt) : rt_(rt), pool_(send(rt, cls(rt, "NSAutoreleasePool"), "new")) {}
  ~AutoreleasePool() {
    if (pool_) send<void>(rt_, pool_, "drain");
  }
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  const objc::Runtime& rt_;
  Object pool_;
};

// trashItemAtURL:resultingItemURL:error:, and what its error object says
// when it refuses. A thread of this program is an operating-system thread
// for its whole life, so the pool and the call stay on one thread.
errors::Error trashWithFileManager(const objc::Runtime& rt, const std::string& path) {
  AutoreleasePool pool(rt);
  // Foundation reads the path up to its first NUL and raises on text that is
  // not UTF-8; either would be a different path, or no answer at all.
  Object text = path.find('\0') == std::string::npos ? objc::nsString(rt, path) : nullptr;
  if (text == nullptr) return errors::Wrap(errTrash, "the path is not a UTF-8 text");
  Object url = send(rt, cls(rt, "NSURL"), "fileURLWithPath:", text);
  Object manager = send(rt, cls(rt, "NSFileManager"), "defaultManager");
  if (url == nullptr || manager == nullptr) return errTrash;

  Object error = nullptr;
  if (send<bool>(rt, manager, "trashItemAtURL:resultingItemURL:error:", url, static_cast<Object*>(nullptr), &error))
    return {};
  if (error == nullptr) return trashFailure(false, 0, {});
  constexpr unsigned long kUTF8 = 4;
  char description[1024] = {};
  if (Object said = send(rt, error, "localizedDescription"))
    if (!send<bool>(rt, said, "getCString:maxLength:encoding:", static_cast<char*>(description),
                    static_cast<unsigned long>(sizeof description), kUTF8))
      description[0] = '\0';
  const long code = send<long>(rt, error, "code");
  return trashFailure(true, code, std::string_view(description, ::strnlen(description, sizeof description)));
}

// Foundation takes a path, not a descriptor, and resolves it again. Right
// before the call the path is held afresh and must still lead, without a
// link, to the folder and the entry that were held; a swap after this check
// is the window that remains.
errors::Error stillHeld(const HeldPath& held) {
  auto again = HeldPath::open(held.path());
  if (!again) return again.error();
  auto was = held.look();
  auto now = again->look();
  if (!was || !now) return was ? now.error() : was.error();
  if (again->dir().id() != held.dir().id() || idOf(*was) != idOf(*now)) return errReplaced;
  return {};
}

}  // namespace

errors::Error macSystem::Trash(const HeldPath& held) {
  if (fake) {
    return errors::errorOf(moveToFolder(held, fakeTrash()));
  }
  const std::string path = held.path();
  // NSURL resolves a relative path against the working folder, which is not
  // the place the caller checked, and may raise on an empty one.
  if (!path.starts_with('/')) return errors::Wrap(errTrash, "not an absolute path: " + path);
  auto rt = fileManagerRuntime();
  if (!rt) return errors::Wrap(errTrash, rt.error().message());
  if (errors::Error err = stillHeld(held)) return errors::WrapBoth(errTrash, err);
  return trashWithFileManager(**rt, path);
}

errors::Error macSystem::FinderTrash(const std::vector<std::string>& paths) {
  if (fake) {
    // The callers judged these paths with their links resolved; one that now
    // leads through a link was swapped since, and following it could carry
    // off something outside the fake home.
    for (const std::string& path : paths) {
      auto held = HeldPath::open(path);
      if (!held) return errors::Wrap(errTrash, held.error().message());
      SORVO_TRY(moveToFolder(*held, fakeTrash()));
    }
    return {};
  }
  // The paths follow the script as its arguments. One that does not begin
  // with "/" could be read by osascript as an option, a script of its own
  // included, and the Finder cannot resolve it anyway.
  for (const std::string& path : paths)
    if (!path.starts_with('/')) return errors::Wrap(errTrash, "not an absolute path: " + path);
  std::vector<std::string> args = {"-e", "on run argv",
                                   "-e", "set targets to {}",
                                   "-e", "repeat with p in argv",
                                   "-e", "set end of targets to ((POSIX file (p as text)) as alias)",
                                   "-e", "end repeat",
                                   "-e", "tell application \"Finder\" to delete targets",
                                   "-e", "end run"};
  args.insert(args.end(), paths.begin(), paths.end());
  // The Finder may ask for an administrator's password: the user gets time.
  return finderFailure(runTool(600s, "/usr/bin/osascript", std::move(args), true));
}

}  // namespace sorvo::clean
