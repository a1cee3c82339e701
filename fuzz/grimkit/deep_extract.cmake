# extract --deep over archives holding textures and banks, and over banks.
grim_add_fuzzer(grimkit_deep_extract_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/deep_extract_fuzzer.cpp
  LIBS grimkit_core memory_tree
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/deep)
