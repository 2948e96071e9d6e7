# CTest runs of the fuzz targets, when clang with libFuzzer is present.
set(FUZZ_CTEST_SECONDS 10 CACHE STRING "Seconds CTest runs each fuzz target")

# Whether clang++ links a libFuzzer program with the sanitizers.
function(fuzz_toolchain_works out)
  find_program(FUZZ_CLANGXX clang++)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT FUZZ_CLANGXX)
    return()
  endif()
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/toolchain-probe)
  file(WRITE ${probe}.cpp
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe}.cpp -o ${probe}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE ${probe}.cpp ${probe})
  if(result EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

fuzz_toolchain_works(fuzz_ok)
if(NOT fuzz_ok)
  message(STATUS "fuzz: clang++ with libFuzzer not found; the fuzz targets are skipped "
                 "(scripts/install-deps.sh installs clang)")
  return()
endif()

add_test(NAME fuzz.build COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fuzz-build.sh)
set_tests_properties(fuzz.build PROPERTIES
  FIXTURES_SETUP fuzztree
  ENVIRONMENT BUILD_DIR=${CMAKE_BINARY_DIR}
  TIMEOUT 3600
  # The longest test of a fresh build's run, and the fuzz runs wait for it:
  # it starts first.
  COST 10000)
foreach(name IN LISTS FUZZ_TARGETS)
  add_test(NAME fuzz.${name} COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh ${name} ${FUZZ_CTEST_SECONDS})
  set_tests_properties(fuzz.${name} PROPERTIES
    FIXTURES_REQUIRED fuzztree
    ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};FUZZ_PREBUILT=1;FUZZ_FRESH=1"
    LABELS fuzz
    TIMEOUT 600)
endforeach()
