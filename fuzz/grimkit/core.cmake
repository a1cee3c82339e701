# Fuzz target of grimkit's core: the entry lists of archives and banks.
grim_add_fuzzer(grimkit_entries_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/entries_fuzzer.cpp
  LIBS grimkit_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/entries)

# extract: its own target.
include(${CMAKE_CURRENT_LIST_DIR}/deep_extract.cmake)
