#pragma once
// Where things are for one operating system: the home, temporary and
// program folders, the system root and the clock. Copied by value into the
// engine, each scan context and the guard.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/errors.h"

namespace sorvo::clean {

using TimePoint = std::chrono::system_clock::time_point;

// The systems the engine has rules for.
enum class OS { Darwin, Windows, Linux };

// The system's name as the page and the translation tables spell it:
// "darwin", "windows" or "linux".
std::string_view osName(OS os);

// The Windows known folders of one environment; every field is absolute.
// Filled only for the Windows environment.
struct WinPaths {
  std::string AppData{};          // roaming application data of the user
  std::string LocalAppData{};     // local application data of the user
  std::string LocalLow{};         // low-integrity application data
  std::string ProgramData{};      // application data shared by all users
  std::string ProgramFiles{};     // installed programs
  std::string ProgramFilesX86{};  // installed 32-bit programs
  std::string Windir{};           // the Windows folder
  std::string Downloads{};        // the user's downloads
  std::string Desktop{};          // the user's desktop
  std::string PublicDesktop{};    // the desktop shared by all users
  std::string StartMenu{};        // the user's Start menu programs
  std::string CommonStartMenu{};  // the Start menu programs of all users

  // The user's startup folder.
  std::string StartupFolder() const;
  // The startup folder of all users ("StartUp", as the system spells it).
  std::string CommonStartupFolder() const;
};

// The Linux folders of one environment. Filled only for Linux.
struct LinuxPaths {
  std::string Config{};                     // XDG config home
  std::string Data{};                       // XDG data home
  std::string Cache{};                      // XDG cache home
  std::string State{};                      // XDG state home
  std::string Trash{};                      // Data/Trash
  std::string Autostart{};                  // Config/autostart
  std::vector<std::string> SysAutostart{};  // system-wide autostart folders
  std::vector<std::string> AppDirs{};       // folders of desktop entries, in search order
  std::vector<std::string> Path{};          // folders searched for programs, without repeats
  std::string Desktop{};                    // the user's desktop folder
  std::vector<std::string> Desktops{};      // the desktop environments running, XDG_CURRENT_DESKTOP in its order
};

struct Env {
  clean::OS OS = clean::OS::Darwin;
  WinPaths Win{};                    // set only for Windows
  LinuxPaths Lin{};                  // set only for Linux
  std::string Home{};                // absolute home folder
  std::string Temp{};                // temporary folder
  std::vector<std::string> Bins{};   // folders of user-installed command-line programs
  std::vector<std::string> Apps{};   // application folders
  std::string SysRoot{};             // "/" on a real system, the fake home otherwise
  std::function<TimePoint()> Now{};  // the clock; the wall clock unless supplied

  // p re-rooted under SysRoot.
  std::string sysPath(std::string_view p) const;
  // Whether the program a Linux desktop entry names is there: "~/" is the
  // home, an absolute name outside the home lies under SysRoot, a bare name
  // is searched in Lin.Path. Whatever cannot be judged counts as present.
  bool programExists(std::string_view name) const;
};

// The absolute form of a fake home folder that a simulated system cannot do
// without; missing is the failure when none was given.
errors::ErrorOr<std::string> requiredHome(const std::string& home, const std::string& missing);

}  // namespace sorvo::clean
