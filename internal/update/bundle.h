#pragma once
// What the application in a downloaded image must be before it is copied,
// verified and installed: a real folder that holds everything it links to,
// carrying the version the update announced.

#include <string>

namespace sorvo::update {

// Whether app is a folder itself (not a link to one) and every symbolic link
// below it leads to a place inside it. The signature checks would otherwise
// judge what a link points at while the swap moves in the link. An absolute
// link counts as outside: it names a place that the copy and the swap leave
// behind.
bool selfContained(const std::string& app);

// The bundle's version from its Contents/Info.plist: CFBundleShortVersionString,
// else CFBundleVersion; "" when neither is there.
std::string bundleVersion(const std::string& app);

}  // namespace sorvo::update
