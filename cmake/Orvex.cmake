# orvex_library(<target> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A static library whose folder is its include root: code includes
# "engine/core/task.h" style paths from the repository top.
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
