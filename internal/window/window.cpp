#include "internal/window/window.h"

#include <mutex>
#include <thread>
#include <utility>

#include "internal/window/objc.h"
#include "internal/window/texts.h"

namespace sorvo::window {

const errors::Error errWindow = errors::New("프로그램 창을 만들 수 없습니다");

namespace {

// What the delegate, front and Quit need once Run has built the window. The
// objects stay absent until then, so Quit and front do nothing earlier.
struct State {
  std::mutex mu;
  const Runtime* rt = nullptr;
  Object app = nullptr;
  Object window = nullptr;
  std::function<void()> onFail;
};

State& state() {
  static State s;
  return s;
}

// The delegate's methods, called by AppKit and WebKit on the main thread.

bool shouldTerminateAfterLastWindowClosed(Object, Selector, Object) { return true; }

void didFinishLaunching(Object, Selector, Object) { front(); }

// Called again for every failed load, so each failure gets its own OnFail. It
// runs on a task of its own: the main thread must keep the window responsive,
// and the process may end while it runs, so nobody waits for it.
void didFailProvisionalNavigation(Object, Selector, Object, Object, Object) {
  std::function<void()> onFail;
  {
    std::lock_guard lock(state().mu);
    onFail = state().onFail;
  }
  if (!onFail) return;
  try {
    std::thread(std::move(onFail)).detach();
  } catch (...) {
    // No thread to spare: the window stays, showing WebKit's own error page.
  }
}

// The class exists once per process, so a second Run fails here.
Object registerDelegateClass(const Runtime& rt) {
  Object created = rt.allocateClassPair(cls(rt, "NSObject"), "SorvoAppDelegate", 0);
  if (created == nullptr) return nullptr;
  rt.addMethod(created, sel(rt, "applicationShouldTerminateAfterLastWindowClosed:"),
               reinterpret_cast<Method>(&shouldTerminateAfterLastWindowClosed), "c@:@");
  rt.addMethod(created, sel(rt, "applicationDidFinishLaunching:"), reinterpret_cast<Method>(&didFinishLaunching), "v@:@");
  rt.addMethod(created, sel(rt, "webView:didFailProvisionalNavigation:withError:"),
               reinterpret_cast<Method>(&didFailProvisionalNavigation), "v@:@@@");
  rt.registerClassPair(created);
  return created;
}

void addMenuItem(const Runtime& rt, Object menu, const MenuItem& item) {
  if (item.isSeparator()) {
    send<void>(rt, menu, "addItem:", send(rt, cls(rt, "NSMenuItem"), "separatorItem"));
    return;
  }
  send(rt, menu, "addItemWithTitle:action:keyEquivalent:", nsString(rt, item.title), sel(rt, item.action.c_str()),
       nsString(rt, item.key));
}

void buildMainMenu(const Runtime& rt, Object app, std::string_view title) {
  Object bar = send(rt, cls(rt, "NSMenu"), "new");
  for (const Menu& m : mainMenu(title)) {
    Object holder = send(rt, cls(rt, "NSMenuItem"), "new");
    send<void>(rt, bar, "addItem:", holder);
    Object menu = m.title.empty() ? send(rt, cls(rt, "NSMenu"), "new")
                                  : send(rt, send(rt, cls(rt, "NSMenu"), "alloc"), "initWithTitle:", nsString(rt, m.title));
    for (const MenuItem& item : m.items) addMenuItem(rt, menu, item);
    send<void>(rt, holder, "setSubmenu:", menu);
  }
  send<void>(rt, app, "setMainMenu:", bar);
}

void setDockIcon(const Runtime& rt, Object app, const std::vector<std::uint8_t>& png) {
  if (png.empty()) return;
  Object data = send(rt, cls(rt, "NSData"), "dataWithBytes:length:", static_cast<const void*>(png.data()),
                     static_cast<unsigned long>(png.size()));
  Object image = send(rt, send(rt, cls(rt, "NSImage"), "alloc"), "initWithData:", data);
  if (image != nullptr) send<void>(rt, app, "setApplicationIconImage:", image);
}

nsRect contentRect(const Options& o) {
  return {{0, 0}, {static_cast<double>(o.Width), static_cast<double>(o.Height)}};
}

// Everything Run does once the runtime is known and the thread is right.
errors::Error show(const Runtime& rt, const Options& o) {
  // Kept for the life of the event loop, which the process normally ends in.
  send(rt, cls(rt, "NSAutoreleasePool"), "new");

  Object app = send(rt, cls(rt, "NSApplication"), "sharedApplication");
  send<bool>(rt, app, "setActivationPolicy:", 0L);  // a regular application: dock icon and menu bar

  Object delegateClass = registerDelegateClass(rt);
  if (delegateClass == nullptr) return errWindow;
  {
    std::lock_guard lock(state().mu);
    state().onFail = o.OnFail;
  }
  Object delegate = send(rt, delegateClass, "new");
  send<void>(rt, app, "setDelegate:", delegate);

  buildMainMenu(rt, app, o.Title);
  setDockIcon(rt, app, o.Icon);

  constexpr unsigned long titledClosableMiniaturizableResizable = 15;
  constexpr unsigned long buffered = 2;
  Object window = send(rt, send(rt, cls(rt, "NSWindow"), "alloc"), "initWithContentRect:styleMask:backing:defer:",
                       contentRect(o), titledClosableMiniaturizableResizable, buffered, false);
  if (window == nullptr) return errWindow;
  send<void>(rt, window, "setTitle:", nsString(rt, windowTitle(o.Title, o.Version)));
  send<void>(rt, window, "setReleasedWhenClosed:", false);
  send<void>(rt, window, "setContentMinSize:",
             nsSize{static_cast<double>(o.MinWidth), static_cast<double>(o.MinHeight)});
  send<void>(rt, window, "center");
  // AppKit saves the frame under this name and restores it on later runs.
  send<bool>(rt, window, "setFrameAutosaveName:", nsString(rt, "SorvoMain"));

  Object config = send(rt, cls(rt, "WKWebViewConfiguration"), "new");
  Object web = send(rt, send(rt, cls(rt, "WKWebView"), "alloc"), "initWithFrame:configuration:", contentRect(o), config);
  if (web == nullptr) return errWindow;
  send<void>(rt, web, "setNavigationDelegate:", delegate);
  send<void>(rt, window, "setContentView:", web);

  Object url = send(rt, cls(rt, "NSURL"), "URLWithString:", nsString(rt, o.URL));
  send(rt, web, "loadRequest:", send(rt, cls(rt, "NSURLRequest"), "requestWithURL:", url));

  {
    std::lock_guard lock(state().mu);
    state().rt = &rt;
    state().app = app;
    state().window = window;
  }
  front();
  send<void>(rt, app, "run");
  return {};
}

}  // namespace

errors::Error Run(const Options& options) {
  auto rt = runtime();
  if (!rt) return errWindow;
  // AppKit runs only on the process's first thread.
  if ((*rt)->isMainThread() == 0) return errWindow;
  try {
    return show(**rt, options);
  } catch (...) {
    return errWindow;
  }
}

void Quit() {
  const Runtime* rt;
  Object app;
  {
    std::lock_guard lock(state().mu);
    rt = state().rt;
    app = state().app;
  }
  if (app == nullptr) return;
  send<void>(*rt, app, "performSelectorOnMainThread:withObject:waitUntilDone:", sel(*rt, "terminate:"), Object{},
             false);
}

void front() {
  const Runtime* rt;
  Object app, window;
  {
    std::lock_guard lock(state().mu);
    rt = state().rt;
    app = state().app;
    window = state().window;
  }
  if (app == nullptr || window == nullptr) return;
  if (send<bool>(*rt, app, "respondsToSelector:", sel(*rt, "activate"))) send<void>(*rt, app, "activate");
  send<void>(*rt, app, "activateIgnoringOtherApps:", true);
  send<void>(*rt, window, "makeKeyAndOrderFront:", Object{});
  send<void>(*rt, window, "orderFrontRegardless");
}

}  // namespace sorvo::window
