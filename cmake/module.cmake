# Warnings are errors on our own code only.
function(sorvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
endfunction()

# sorvo_module(<dir> [DEPS libs...] [EMBED_DIR dir EMBED_PREFIX prefix])
#
# One static library per folder, from the folder's *.cpp files except tests
# and *_main.cpp. The folder's *_test.cpp files become one GoogleTest binary
# registered with CTest. EMBED_DIR turns every file of that folder into a
# byte array reachable through embedded::find("<prefix><name>").
function(sorvo_module dir)
  cmake_parse_arguments(M "" "EMBED_DIR;EMBED_PREFIX" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "sorvo_${dir}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_main.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(mains)
    list(REMOVE_ITEM sources ${mains})
  endif()
  if(M_EMBED_DIR)
    sorvo_embed(${name}_embedded ${M_EMBED_DIR} "${M_EMBED_PREFIX}")
    list(APPEND sources ${${name}_embedded_SOURCE})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${M_DEPS} Threads::Threads)
  sorvo_warnings(${name})
  if(SORVO_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_test PRIVATE SORVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    sorvo_warnings(${name}_test)
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
