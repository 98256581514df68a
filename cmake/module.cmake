# Warnings are errors on our own code only.
function(sorvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# sorvo_module([DEPS libs...] [EMBED_DIR dir EMBED_PREFIX prefix])
#
# Called from a folder's CMakeLists.txt: one static library named
# sorvo_<folder path with "_">, from the folder's *.cpp files except tests.
# The folder's *_test.cpp files become one GoogleTest binary registered with
# CTest. EMBED_DIR turns every file below that folder into a byte array;
# the module declares sorvo::embed::<folder name>() to reach them.
function(sorvo_module)
  cmake_parse_arguments(M "" "EMBED_DIR;EMBED_PREFIX" "DEPS" ${ARGN})
  file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "sorvo_${dir}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(M_EMBED_DIR)
    sorvo_embed(${name}_embedded ${dir}/${M_EMBED_DIR} "${M_EMBED_PREFIX}")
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
  if(SORVO_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_test PRIVATE SORVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    sorvo_warnings(${name}_test)
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
