# Test helpers for every tool's tests.
#
#   grim_add_test(NAME TOOL tool SOURCES ... LIBS ... [TIMEOUT seconds])
#     one GoogleTest binary; ctest discovers its cases one by one and names
#     them "<tool>.<Suite>.<Case>". TIMEOUT replaces the presets' 60 s for
#     its cases (the race tests, whose rounds stretch on a loaded machine).
#   grim_add_e2e_test(NAME TOOL tool PROGRAM target SOURCES ... LIBS ...)
#     the same for tests that run a built program: the test binary depends on
#     the program (so the build never leaves a stale or missing one behind)
#     and gets its path as the macro GRIM_PROGRAM_PATH.
#
# Every test binary links test_support (temporary folders, file helpers, the
# process runner) and GoogleTest's main.
find_package(GTest REQUIRED)
include(GoogleTest)

function(grim_add_test name)
  cmake_parse_arguments(ARG "" "TOOL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TOOL)
    message(FATAL_ERROR "grim_add_test(${name}): TOOL is missing")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "grim_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main ${ARG_LIBS})
  grim_warnings(${name})
  set(properties)
  if(ARG_TIMEOUT)
    set(properties PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Listing the cases needs the emulator; do it when the tests run, not at build time.
    gtest_discover_tests(${name} TEST_PREFIX "${ARG_TOOL}." DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST ${properties})
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${ARG_TOOL}." DISCOVERY_TIMEOUT 60 ${properties})
  endif()
endfunction()

function(grim_add_e2e_test name)
  cmake_parse_arguments(ARG "" "TOOL;PROGRAM" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PROGRAM)
    message(FATAL_ERROR "grim_add_e2e_test(${name}): PROGRAM is missing")
  endif()
  grim_add_test(${name} TOOL ${ARG_TOOL} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  add_dependencies(${name} ${ARG_PROGRAM})
  target_compile_definitions(${name} PRIVATE GRIM_PROGRAM_PATH="$<TARGET_FILE:${ARG_PROGRAM}>")
endfunction()

# The layer check (cmake/layers.cmake) against a tiny project of its own: it
# must stop a configure step in error mode when a format reaches a forbidden
# library by any kind of link, and let a clean one through.
add_test(NAME cmake.LayerCheckCatchesForbiddenLinks
  COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_BINARY_DIR}/layers-test -DGENERATOR=${CMAKE_GENERATOR}
          -P ${PROJECT_SOURCE_DIR}/cmake/layers-test/run.cmake)

# The comparison code of the differential runs (tests/differential/runs.py)
# against trees and results made by hand.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME differential.ComparisonFindsEveryKindOfDifference
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/differential/runs_test.py)
  endif()
endif()
