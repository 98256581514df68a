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

# sorvo_module([DEPS libs...] [TEST_DEPS libs...] [SUBDIRS dirs...] [EMBED_DIR dir EMBED_PREFIX prefix
#               [EMBED_GENERATED_DIR gdir EMBED_GENERATED files...]])
#
# Called from a folder's CMakeLists.txt: one static library named
# sorvo_<folder path with "_">, from the folder's *.cpp files except tests.
# Of the files named host_<name>.cpp only the one for the build's host is
# compiled. TEST_DEPS are linked into the test binaries only.
# The folder's *_test.cpp files become one GoogleTest binary registered with
# CTest. EMBED_DIR turns every file below that folder into a byte array;
# the module declares sorvo::embed::<folder name>() to reach them, together
# with the EMBED_GENERATED files that the build makes below gdir. SUBDIRS
# folders belong to the same library (one package spread over folders); each
# has a test binary of its own.
function(sorvo_module)
  cmake_parse_arguments(M "" "EMBED_DIR;EMBED_PREFIX;EMBED_GENERATED_DIR" "DEPS;TEST_DEPS;SUBDIRS;EMBED_GENERATED" ${ARGN})
  file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "sorvo_${dir}")
  set(sources "")
  set(testdirs "")
  # "." is the module's own folder.
  foreach(sub IN ITEMS . ${M_SUBDIRS})
    set(folder ${CMAKE_SOURCE_DIR}/${dir}/${sub})
    file(GLOB found CONFIGURE_DEPENDS ${folder}/*.cpp)
    file(GLOB found_tests CONFIGURE_DEPENDS ${folder}/*_test.cpp)
    file(GLOB hosts CONFIGURE_DEPENDS ${folder}/host_*.cpp)
    list(REMOVE_ITEM hosts ${folder}/host_${SORVO_HOST}.cpp)
    if(hosts)
      list(REMOVE_ITEM found ${hosts})
    endif()
    if(found_tests)
      list(REMOVE_ITEM found ${found_tests})
      list(APPEND testdirs ${sub})
      set(tests_${sub} ${found_tests})
    endif()
    list(APPEND sources ${found})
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
  if(NOT SORVO_TESTS)
    return()
  endif()
  foreach(sub IN LISTS testdirs)
    set(test ${name}_test)
    if(NOT sub STREQUAL ".")
      set(test ${name}_${sub}_test)
    endif()
    add_executable(${test} ${tests_${sub}})
    target_link_libraries(${test} PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${test} PRIVATE SORVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    sorvo_warnings(${test})
    gtest_discover_tests(${test} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
