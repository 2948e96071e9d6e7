# Helpers that give every library, plug-in and test the same shape.

# project_library(<name> [SHARED|STATIC|MODULE] SOURCES ... [PUBLIC ...] [PRIVATE ...])
# A library with its public headers in <folder>/include.
function(project_library name)
  cmake_parse_arguments(ARG "SHARED;STATIC;MODULE" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  set(kind SHARED)
  if(ARG_STATIC)
    set(kind STATIC)
  elseif(ARG_MODULE)
    set(kind MODULE)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                            ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  # Names as the connector loads them: lib<name>.so
  set_target_properties(${name} PROPERTIES PREFIX "lib")
endfunction()

# project_gtest(<name> [WX_INIT] SOURCES ... [LIBS ...] [FIXTURES ...] [LABELS ...])
# One GoogleTest executable whose tests CTest lists one by one. Each test
# runs in the executable's own build folder. WX_INIT initialises the
# wxWidgets base library around the tests (needed by wxThread and friends).
function(project_gtest name)
  cmake_parse_arguments(ARG "WX_INIT" "" "SOURCES;LIBS;FIXTURES;LABELS" ${ARGN})
  if(ARG_WX_INIT)
    list(APPEND ARG_LIBS wxtestenvironment wx::base)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
                                        GTest::gmock Threads::Threads)
  # The tests' own code builds without optimisation: several times quicker
  # to compile, and plain to debug; the libraries under test keep the
  # build's flags.
  target_compile_options(${name} PRIVATE -O0)
  target_compile_definitions(${name} PRIVATE
    TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/work-${name}")
  set(properties "")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${properties})
  if(ARG_FIXTURES)
    project_service_gtests(${name} "${ARG_FIXTURES}")
  endif()
endfunction()

# project_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark
# program in build/bin, run by hand.
function(project_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# project_sanitize(<target>): builds and links the target with
# AddressSanitizer (leak checks included).
function(project_sanitize target)
  target_compile_options(${target} PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=address)
endfunction()

# project_fuzzer(<name> SOURCES ... [LIBS ...]): the libFuzzer program
# fuzz_<name> in the fuzz tree (see FuzzBuild.cmake), with the sandbox of
# fuzz/support.
function(project_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} fuzzsupport Threads::Threads)
  # The sandbox's file and network functions must be seen by every shared
  # library of the process.
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer -rdynamic)
  add_dependencies(fuzz_targets fuzz_${name})
endfunction()
