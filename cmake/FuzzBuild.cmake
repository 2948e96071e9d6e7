# The fuzz tree: a second build of the project, made by
# scripts/fuzz-build.sh with clang and PROJECT_FUZZ_BUILD=ON, in which every
# library is compiled with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage, and only the targets of fuzz/ are built. The normal
# build leaves the option off and is not changed by it.
option(PROJECT_FUZZ_BUILD "Build the libFuzzer targets of fuzz/ with sanitizers (clang only)" OFF)

if(PROJECT_FUZZ_BUILD)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PROJECT_FUZZ_BUILD needs clang (scripts/fuzz-build.sh sets it)")
  endif()
  # Quicker to build than -O2 -g, still fast, with line numbers in reports;
  # assertions stay on.
  foreach(language C CXX)
    set(CMAKE_${language}_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only")
  endforeach()
  # Any undefined behaviour stops the run like a crash, so that libFuzzer
  # keeps the input.
  add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
