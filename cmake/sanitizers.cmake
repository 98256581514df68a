# Sanitizer and fuzzing flags apply to everything we compile, so that the
# libraries linked into a test or fuzz target are instrumented too.
if(SORVO_SANITIZE AND SORVO_TSAN)
  message(FATAL_ERROR "SORVO_SANITIZE and SORVO_TSAN cannot be combined")
endif()

if(SORVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(SORVO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(SORVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SORVO_FUZZ needs clang: configure with CC=clang-19 CXX=clang++-19")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
