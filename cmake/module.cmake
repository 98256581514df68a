# Warnings are errors on our own code only.
function(sorvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  # Clang in C++23 mode flags libstdc++ 12's own use of get_temporary_buffer
  # (inside std::stable_sort) as deprecated.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
  endif()
endfunction()

# The host whose system calls the host_<name>.cpp files of a module wrap.
if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(SORVO_HOST darwin)
else()
  set(SORVO_HOST linux)
endif()

# sorvo_module([NAME name SOURCES files...] [DEPS libs...] [TEST_DEPS libs...] [EXCLUDE files...]
#              [EMBED_DIR dir EMBED_PREFIX prefix [EMBED_GENERATED_DIR gdir EMBED_GENERATED files...]])
#
# Called from a folder's CMakeLists.txt: one static library named
# sorvo_<folder path with "_">, from the folder's *.cpp files except tests
# and the EXCLUDE files. Of the files named host_<name>.cpp only the one for
# the build's host is compiled. The folder's *_test.cpp files become one
# GoogleTest binary registered with CTest, linked with the library and
# TEST_DEPS. EMBED_DIR turns every file below that folder into a byte array;
# the module declares sorvo::embed::<folder name>() to reach them, together
# with the EMBED_GENERATED files that the build makes below gdir. NAME with
# SOURCES makes a further library of the folder from just those files (no
# tests). Every library joins the global property SORVO_LIBS.
function(sorvo_module)
  cmake_parse_arguments(M "" "NAME;EMBED_DIR;EMBED_PREFIX;EMBED_GENERATED_DIR"
                        "SOURCES;DEPS;TEST_DEPS;EXCLUDE;EMBED_GENERATED" ${ARGN})
  file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "sorvo_${dir}")
  if(M_NAME)
    set(name ${M_NAME})
  endif()
  set(sources "")
  set(tests "")
  if(M_SOURCES)
    list(TRANSFORM M_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    file(GLOB tests CONFIGURE_DEPENDS ${folder}/*_test.cpp)
    file(GLOB hosts CONFIGURE_DEPENDS ${folder}/host_*.cpp)
    list(REMOVE_ITEM hosts ${folder}/host_${SORVO_HOST}.cpp)
    foreach(skipped IN LISTS tests hosts)
      list(REMOVE_ITEM sources ${skipped})
    endforeach()
  endif()
  foreach(file IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  if(M_EMBED_DIR)
    sorvo_embed(${name}_embedded ${dir}/${M_EMBED_DIR} "${M_EMBED_PREFIX}"
                GENERATED_DIR "${M_EMBED_GENERATED_DIR}" GENERATED ${M_EMBED_GENERATED})
    list(APPEND sources ${${name}_embedded_SOURCE})
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)
    sorvo_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS} Threads::Threads)
  endif()
  set_property(GLOBAL APPEND PROPERTY SORVO_LIBS ${name})
  if(NOT SORVO_TESTS OR NOT tests)
    return()
  endif()
  set(test ${name}_test)
  add_executable(${test} ${tests})
  target_link_libraries(${test} PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${test} PRIVATE SORVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  sorvo_warnings(${test})
  gtest_discover_tests(${test} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
