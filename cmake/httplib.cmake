# cpp-httplib: Debian ships it compiled, described by pkg-config; Homebrew
# ships it as a header with a CMake package (found by the top-level file).
# Sets SORVO_HTTPLIB to the target to link; safe to include from any folder.
if(NOT TARGET PkgConfig::HTTPLIB)
  pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
if(TARGET PkgConfig::HTTPLIB)
  set(SORVO_HTTPLIB PkgConfig::HTTPLIB)
elseif(TARGET httplib::httplib)
  set(SORVO_HTTPLIB httplib::httplib)
else()
  message(FATAL_ERROR "cpp-httplib not found")
endif()
