#pragma once
// Finding a Mac's installed and running applications. Two collectors look
// for installed ones at once, Spotlight's index and a walk over the folders
// where applications, plug-ins and helpers live, and feed one sink; the
// running ones come from lsappinfo's list and the process table. None of it
// fails: a tool or folder that cannot be read contributes nothing.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/clean/index.h"

namespace sorvo::clean {

// Where both collectors send what they find, from threads of their own.
class AppSink {
 public:
  explicit AppSink(std::string home);

  // One find: the identifier and the name each count unless empty or
  // "(null)", the placeholder tools print for a missing value.
  void add(std::string_view id, std::string_view name);
  // A bundle seen in a data location (a cached or downloaded copy), judged
  // only once everything else is known.
  void addData(std::string_view id, std::string_view name);

  // This program itself (so its own data is never a leftover), every find,
  // then the data-location bundles that belong to an application already
  // known.
  clean::Installed index() const;

  struct Found {
    std::vector<std::string> ids, names;
    std::vector<std::pair<std::string, std::string>> data;  // (identifier, display name)
  };
  Found found() const;
  const std::string& home() const { return home_; }

 private:
  const std::string home_;
  mutable std::mutex mu;  // guards found_
  Found found_;
};

// Reads mdfind's answer line by line.
void collectSpotlight(std::string_view mdfind, AppSink& sink);

// The folders walked for applications, plug-ins and packages, in order.
std::vector<std::string> appFolders(const std::string& home);

// Walks appFolders, then names the launchd jobs and helper tools installed
// for all users and for this user.
void collectFolders(const std::string& home, AppSink& sink);

// One folder of appFolders. In a folder of application data or of a package
// manager each entry is a name; elsewhere entries with an extension are
// bundles and plain folders of a reasonable size are searched for
// applications one level down.
void collectFolder(const std::string& dir, AppSink& sink);

// Sends the identifier and names of the bundle at path. Reading deep also
// reads the helpers, plug-ins and embedded applications inside it.
void readBundle(const std::string& path, bool deep, AppSink& sink);

// The running applications from the answers of "lsappinfo list" and
// "ps -axo comm=".
clean::Running runningFrom(std::string_view lsappinfo, std::string_view ps);

}  // namespace sorvo::clean
