#include "internal/clean/mac/mac_words.h"

#include <algorithm>
#include <set>

namespace sorvo::clean {

namespace {

using WordSet = std::set<std::string_view, std::less<>>;

bool isLowerASCIIWord(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace

bool isDaemonName(std::string_view name) {
  return isLowerASCIIWord(name) && (name.ends_with("d") || name.ends_with("agent"));
}

bool isReservedCacheName(std::string_view lower) {
  static const WordSet words{"cloudkit",    "familycircle",   "gamekit",
                             "geoservices", "passkit",        "siritts",
                             "metadata",    "jetpackcache",   "amsdatamigratortool",
                             "animoji",     "temporaryitems", "ms-playwright",
                             "cypress",     "pypoetry",       "kr.sorvo.app",
                             "sorvo"};
  return words.contains(lower);
}

bool isBrowserCacheName(std::string_view lower) {
  static const WordSet words{"google",
                             "microsoft edge",
                             "bravesoftware",
                             "mozilla",
                             "firefox",
                             "vivaldi",
                             "arc",
                             "naver",
                             "com.operasoftware.opera",
                             "com.brave.browser",
                             "com.google.chrome",
                             "com.microsoft.edgemac",
                             "com.naver.whale",
                             "company.thebrowser.browser",
                             "org.mozilla.firefox",
                             "com.vivaldi.vivaldi"};
  return words.contains(lower);
}

bool isDevCacheName(std::string_view lower) {
  static const WordSet words{"homebrew", "go-build", "pip", "yarn", "cocoapods", "org.swift.swiftpm", "node-gyp"};
  return words.contains(lower);
}

bool isSystemSupportWord(std::string_view normalised) {
  static const WordSet words{"addressbook",
                             "animoji",
                             "appstore",
                             "callhistorydb",
                             "callhistorytransactions",
                             "clouddocs",
                             "controlcenter",
                             "crashreporter",
                             "differentialprivacy",
                             "diskimages",
                             "facetime",
                             "familysettings",
                             "fileprovider",
                             "intelligenceflow",
                             "knowledge",
                             "mobilesync",
                             "sesstorage",
                             "spotlight",
                             "icloud",
                             "dock",
                             "syncservices",
                             "caches",
                             "safari",
                             "mail",
                             "messages",
                             "photos",
                             "music",
                             "tv",
                             "podcasts",
                             "books",
                             "notes",
                             "siri",
                             "ubiquity",
                             "quicklook",
                             "cef",
                             "google",
                             "microsoft",
                             "adobe",
                             "apple"};
  return words.contains(normalised);
}

std::span<const std::string_view> webCacheMarkers() {
  static constexpr std::string_view markers[] = {"Code Cache", "GPUCache", "Local Storage", "Session Storage"};
  return markers;
}

std::span<const std::string_view> webCacheFolders() {
  static constexpr std::string_view folders[] = {"Cache",           "Code Cache",    "GPUCache",   "DawnGraphiteCache",
                                                 "DawnWebGPUCache", "GrShaderCache", "ShaderCache"};
  return folders;
}

}  // namespace sorvo::clean
