# A build in which every library, program and test runs under
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/build.sh with
# SANITIZE=1), with gcc or clang. Reports go to standard error, or to the
# files ASAN_OPTIONS and UBSAN_OPTIONS name with log_path.
option(PROJECT_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(PROJECT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # gcc's flow analysis warns of values that are set, in sanitized code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
