# diff of any file against a copy with one byte changed.
grim_add_fuzzer(grimkit_diff_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/diff_fuzzer.cpp
  LIBS grimkit_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/diff)
