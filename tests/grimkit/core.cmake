# Tests of grimkit's core: the entry lists, the command line, list in both
# forms, and the program as a user runs it (JSON read by Python's json).
if(NOT TARGET grimkit_core)
  return()
endif()

grim_add_test(grimkit_core_tests TOOL grimkit
  SOURCES core/entries_test.cpp
  LIBS grimkit_core unbaler_fixtures soundsift_fixtures pigmentor_fixtures)

# extract: its own tests.
include(${CMAKE_CURRENT_LIST_DIR}/core/extract.cmake)
