#pragma once
// Opening pages, files and folders with the system's opener.

#include <string>
#include <vector>

#include "internal/errors/errors.h"
#include "internal/proc/proc.h"

namespace sorvo::server {

// The opener's arguments as the macOS "open" tool takes them: a file, folder
// or address; "-R" and a path (show it selected in the file manager); "-b"
// and a bundle identifier (open that application).
using OpenArgs = std::vector<std::string>;

// Runs the opener and waits for it to exit; its failure, a non-zero exit or
// a time-out included.
// On macOS this is /usr/bin/open. Elsewhere it is xdg-open: "-R" opens the
// containing folder, and "-b" has no equivalent and fails.
errors::Error openWith(const proc::Runner& run, const OpenArgs& args);

// openWith bound to the real tools, each started in a session of its own
// with its output on /dev/null and never killed.
std::function<errors::Error(const OpenArgs&)> systemOpener();

}  // namespace sorvo::server
