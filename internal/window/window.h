#pragma once
// The native window: a Cocoa application with a main menu, a dock icon and one
// resizable window whose whole content is a web view showing the page served
// by the local API server. Only macOS has one; elsewhere Run fails at once
// and the caller opens the page in the browser instead.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::window {

// "프로그램 창을 만들 수 없습니다": what Run returns for every failure.
extern const errors::Error errWindow;

struct Options {
  std::string URL;      // the page address, with its token in the fragment
  std::string Title;    // the application name, for the window and the application menu
  std::string Version;  // appended to the window title when not empty
  int Width = 0, Height = 0;        // initial content size in points
  int MinWidth = 0, MinHeight = 0;  // smallest content size the user can resize to
  std::vector<std::uint8_t> Icon;   // PNG for the dock; empty keeps the default icon
  std::function<void()> OnFail;     // called on a task of its own when the page cannot load
};

// Builds and shows the window and runs the event loop on the calling thread,
// which must be the process's main thread. Returns only when the event loop
// ends (normally the process ends inside it when the user quits) or with
// errWindow when no window can be made.
errors::Error Run(const Options& options);

// Asks the running application to terminate on the main thread, without
// waiting. Safe from any thread; does nothing before Run has built the window.
void Quit();

// Brings the application and its window to the front; does nothing before Run
// has built both. Called on the main thread.
void front();

}  // namespace sorvo::window
