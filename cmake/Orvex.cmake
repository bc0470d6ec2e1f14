# orvex_library(<target> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A static library whose folder is its include root: code includes
# "engine/base/task.h" style paths from the repository top.
function(orvex_library target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_PUBLIC_DEPS)
    target_link_libraries(${target} PUBLIC ${A_PUBLIC_DEPS})
  endif()
  if(A_DEPS)
    target_link_libraries(${target} PRIVATE ${A_DEPS})
  endif()
endfunction()

# orvex_test(<target> SOURCES ... [DEPS ...])
# A GoogleTest executable registered with CTest, one CTest entry per test.
function(orvex_test target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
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
