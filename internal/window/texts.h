#pragma once
// The window's own texts, composed apart from AppKit so that they can be
// checked on any system.

#include <string>
#include <string_view>
#include <vector>

namespace sorvo::window {

// "Sorvo 2.1.3": the application name, then a space and the version when
// there is one.
std::string windowTitle(std::string_view title, std::string_view version);

struct MenuItem {
  std::string title;   // translated
  std::string action;  // the selector sent along the responder chain; empty for a separator
  std::string key;     // the lower-case letter pressed with Command

  bool isSeparator() const { return action.empty(); }
};

struct Menu {
  std::string title;  // translated; empty for the application menu
  std::vector<MenuItem> items;
};

// The menu bar in the current language, appTitle filling "{0}". The Edit menu
// offers only what a read-only page needs: no cut, paste or undo.
std::vector<Menu> mainMenu(std::string_view appTitle);

}  // namespace sorvo::window
