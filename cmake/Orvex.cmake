# orvex_library(<target> SOURCES ... [ALONE ...] [DEPS ...] [PUBLIC_DEPS ...])
# A static library whose folder is its include root: code includes
# "engine/base/task.h" style paths from the repository top.
# Its source files are compiled in batches of ORVEX_UNITY_LIBRARY_BATCH
# files, one compiler run per batch (a unity build): the headers they share
# are then parsed and their inline code instrumented once per batch. Files of
# one batch share one translation unit, so file-local helpers (anonymous
# namespace, static) of two files of one library must not have the same name,
# and a macro or file-scope using-directive a file leaves behind must not
# change what the next files of its batch mean; a file that cannot follow
# this is listed under ALONE and compiled by itself. A file with its own compile options is compiled by
# itself too. ORVEX_UNITY_LIBRARIES=OFF compiles every file by itself.
option(ORVEX_UNITY_LIBRARIES "Compile the source files of one library in batches" ON)
set(ORVEX_UNITY_LIBRARY_BATCH 16 CACHE STRING "Source files per compiler run in the libraries' unity builds")

# A target's files in unity batches of `size` (when `enabled` and it has more
# than one), those listed in `alone` each by itself.
function(orvex_unity_batches target enabled count size alone)
  if(enabled AND count GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  endif()
  if(alone)
    set_source_files_properties(${alone} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

function(orvex_library target)
  cmake_parse_arguments(A "" "" "SOURCES;ALONE;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES} ${A_ALONE})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_PUBLIC_DEPS)
    target_link_libraries(${target} PUBLIC ${A_PUBLIC_DEPS})
  endif()
  if(A_DEPS)
    target_link_libraries(${target} PRIVATE ${A_DEPS})
  endif()
  list(LENGTH A_SOURCES batched)
  orvex_unity_batches(${target} "${ORVEX_UNITY_LIBRARIES}" ${batched} ${ORVEX_UNITY_LIBRARY_BATCH} "${A_ALONE}")
endfunction()

# The code of tests, test support, fuzz drivers and benchmarks is compiled
# without the undefined-behaviour checks, which at -O0 make a test file take
# about 40% longer to compile; the engine, game and platform libraries they
# exercise keep every check, and the address checks stay everywhere.
# That code spends little time running, so it stays at -O0 where the
# libraries are built with -Og.
set(ORVEX_TEST_COMPILE_OPTIONS)
if(ORVEX_SANITIZE)
  set(ORVEX_TEST_COMPILE_OPTIONS -fno-sanitize=undefined $<$<CONFIG:Debug>:-O0>)
endif()
# Those programs are linked at a fixed address: a position-independent
# sanitizer test program carries millions of relocations (every global's
# descriptor and redzone), which the loader applied at each of the suite's
# thousands of process starts, about half a CPU-second each time.
set(ORVEX_TEST_LINK_OPTIONS -no-pie)

# orvex_test_precompiled_header()
# GoogleTest, GoogleMock and the standard headers the tests use most cost
# seconds to parse in every test file; they are compiled once, into the
# header of orvex_test_pch, and every orvex_test reuses it. Reuse needs the
# same compile flags, so the target lives at the top, where the tests' flags
# are set, and nothing adds flags to the test folders. It is an (empty) test
# executable itself: a library would be compiled with -fPIC, the tests with
# -fPIE, and the compiler refuses a header built with the other setting.
function(orvex_test_precompiled_header)
  add_executable(orvex_test_pch ${PROJECT_SOURCE_DIR}/tests/support/precompiled.cpp)
  target_include_directories(orvex_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(orvex_test_pch PRIVATE GTest::gmock GTest::gtest_main)
  target_compile_options(orvex_test_pch PRIVATE ${ORVEX_TEST_COMPILE_OPTIONS})
  target_link_options(orvex_test_pch PRIVATE ${ORVEX_TEST_LINK_OPTIONS})
  target_precompile_headers(orvex_test_pch PRIVATE
    <gmock/gmock.h> <gtest/gtest.h>
    <algorithm> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <limits> <map> <memory> <random>
    <sstream> <string> <vector>)
endfunction()

# The GL driver support file checks with SDL that a GL window can be made.
function(orvex_test_gl_driver target sources)
  if(sources MATCHES "tests/support/gl_driver.cpp")
    find_package(SDL2 REQUIRED)
    target_link_libraries(${target} PRIVATE SDL2::SDL2)
  endif()
endfunction()

# A test program's files compile in unity batches (see orvex_test), except
# those listed alone: as few batches as ORVEX_UNITY_TEST_BATCH allows, of
# even sizes, so that no batch is left with a file or two that pay for the
# precompiled header alone.
function(orvex_test_batches target alone)
  get_target_property(sources_now ${target} SOURCES)
  list(LENGTH sources_now batched)
  math(EXPR batches "(${batched} + ${ORVEX_UNITY_TEST_BATCH} - 1) / ${ORVEX_UNITY_TEST_BATCH}")
  math(EXPR size "(${batched} + ${batches} - 1) / ${batches}")
  orvex_unity_batches(${target} "${ORVEX_UNITY_TESTS}" ${batched} ${size} "${alone}")
endfunction()

# orvex_test(<target> SOURCES ... [ALONE ...] [DEPS ...] [TIMEOUT seconds]
#            [PER_TEST] [COST n])
# A GoogleTest executable registered with CTest as one entry that runs the
# whole program: starting a sanitizer test program (loading the GL driver,
# registering its globals) and its exit leak scan cost up to two CPU-seconds,
# more than most of its tests, so they are paid once per program rather than
# once per test. PER_TEST (or ORVEX_CTEST_PER_TEST=ON for every program)
# registers one entry per test instead, for programs whose tests each run
# long, so that they spread over the cores; TIMEOUT then replaces the run's
# default time limit for each of its tests. COST orders the entries: CTest
# starts those of higher cost first, so that a long program does not start
# last and run alone.
# Its source files are compiled in batches, several files to one compiler
# run (a unity build): the instrumented code GoogleTest's templates generate
# is then compiled once per batch instead of once per file. Files of one
# batch share one translation unit, so file-local helpers (anonymous
# namespace, static) of two files of one executable must not have the same
# name, and all the anonymous namespaces of a batch are one, so a
# using-directive in one of them reaches the next files too. A file with
# common helper names (ExpectNear, a fixture) or a using-directive keeps them
# in a namespace named after the file; a file that cannot is listed under
# ALONE and compiled by itself.
# ORVEX_UNITY_TESTS=OFF compiles every file by itself. A batch loads the
# precompiled header once, which alone costs seconds, so batches are large.
option(ORVEX_UNITY_TESTS "Compile the test files of one executable in batches" ON)
set(ORVEX_UNITY_TEST_BATCH 16 CACHE STRING "Test files per compiler run in the tests' unity builds")
option(ORVEX_CTEST_PER_TEST "Register one CTest entry per test rather than per test program" OFF)
# The time limit of a whole program's run (the test command's default limit,
# 300 seconds, is a single test's).
set(ORVEX_TEST_PROGRAM_TIMEOUT 1500)

function(orvex_test target)
  cmake_parse_arguments(A "PER_TEST" "TIMEOUT;COST" "SOURCES;ALONE;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES} ${A_ALONE})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_options(${target} PRIVATE ${ORVEX_TEST_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${ORVEX_TEST_LINK_OPTIONS})
  orvex_test_gl_driver(${target} "${A_SOURCES}")
  target_precompile_headers(${target} REUSE_FROM orvex_test_pch)
  # Optimised, GCC 12 misreads std::string's inlined copies in the tests'
  # string and vector building (known false positives of these warnings).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
      $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
  orvex_test_batches(${target} "${A_ALONE}")
  # Headless display and sound. The software GL driver draws on the test's
  # own thread: its worker threads, still running while the process exits,
  # make the leak checker's thread walk crash on small machines.
  set(environment "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LP_NUM_THREADS=0")
  set(cost)
  if(A_COST)
    set(cost COST ${A_COST})
  endif()
  if(A_PER_TEST OR ORVEX_CTEST_PER_TEST)
    set(timeout)
    if(A_TIMEOUT)
      set(timeout TIMEOUT ${A_TIMEOUT})
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "${environment}" ${timeout} ${cost})
  else()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "${environment}" TIMEOUT ${ORVEX_TEST_PROGRAM_TIMEOUT} ${cost})
  endif()
endfunction()

# orvex_test_sources(<target> SOURCES ... [ALONE ...] [DEPS ...])
# A folder's test files joining a test program that an earlier folder made
# with orvex_test: they link with it and share its compiler runs, and the
# program starts (the sanitizers' runtime, the GL driver) once for all of
# them. The folders of one program's files are added in the order of
# ORVEX_MODULES, the program's own first.
function(orvex_test_sources target)
  cmake_parse_arguments(A "" "" "SOURCES;ALONE;DEPS" ${ARGN})
  target_sources(${target} PRIVATE ${A_SOURCES} ${A_ALONE})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  orvex_test_gl_driver(${target} "${A_SOURCES}")
  orvex_test_batches(${target} "${A_ALONE}")
endfunction()

# orvex_test_support(<target> SOURCES ... [DEPS ...])
# Code that several test executables share (mocks, fixtures), compiled once
# into a static library instead of inline in every test file that uses it.
# It is compiled like the test executables (-fPIE, not -fPIC) so that it
# shares their precompiled header.
function(orvex_test_support target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} ${ORVEX_TEST_COMPILE_OPTIONS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_DEPS} GTest::gmock GTest::gtest)
  target_precompile_headers(${target} REUSE_FROM orvex_test_pch)
endfunction()

# orvex_fuzz(<target> SOURCES ... [DEPS ...] [SEEDS files...])
# A fuzz target defines LLVMFuzzerTestOneInput. Under clang with
# ORVEX_LIBFUZZER it links libFuzzer (scripts/fuzz.sh); otherwise it links our
# small driver, which replays random and mutated inputs for a bounded number of
# runs and seconds, so every target builds and runs briefly in the ordinary test suite.
# A target may also define OrvexFuzzSeeds (fuzz/seeds.h): well-formed inputs
# from our own writers that start its corpus. SEEDS are files the driver runs
# first and mutates from.
function(orvex_fuzz target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;SEEDS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  target_compile_options(${target} PRIVATE ${ORVEX_TEST_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${ORVEX_TEST_LINK_OPTIONS})
  # The driver library: our main, or under libFuzzer the seed writer.
  target_link_libraries(${target} PRIVATE orvex_fuzz_driver)
  if(ORVEX_LIBFUZZER)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    # The seed files, gathered in <target>.seeds beside the program, which
    # scripts/fuzz.sh hands to libFuzzer as a second corpus folder.
    set(seed_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.seeds)
    file(REMOVE_RECURSE ${seed_dir})
    if(A_SEEDS)
      file(COPY ${A_SEEDS} DESTINATION ${seed_dir})
    endif()
  else()
    if(ORVEX_TESTS)
      add_test(NAME fuzz.${target} COMMAND ${target} -runs=3000 -max_total_time=4 ${A_SEEDS})
    endif()
  endif()
endfunction()

# orvex_bench(<target> SOURCES ... [DEPS ...]): a Google Benchmark program,
# built with ORVEX_BENCH and run only by its own command.
function(orvex_bench target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  find_package(benchmark REQUIRED)
  target_link_libraries(${target} PRIVATE ${A_DEPS} benchmark::benchmark_main)
  target_compile_options(${target} PRIVATE ${ORVEX_TEST_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${ORVEX_TEST_LINK_OPTIONS})
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(orvex_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
