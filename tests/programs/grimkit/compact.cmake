# pack --compact and list's count of unreferenced bytes as a user runs them;
# the streamed writer of a new archive against the one in memory.
grim_add_e2e_test(grimkit_compact_program_tests TOOL grimkit PROGRAM grimkit
  SOURCES compact/compact_program_test.cpp)
target_compile_definitions(grimkit_compact_program_tests PRIVATE GRIMKIT_SAMPLES="${CMAKE_SOURCE_DIR}/samples")

grim_add_test(grimkit_streamed_pack_tests TOOL grimkit
  SOURCES compact/streamed_pack_test.cpp
  LIBS grimkit_core)
target_compile_definitions(grimkit_streamed_pack_tests PRIVATE GRIMKIT_SAMPLES="${CMAKE_SOURCE_DIR}/samples")

# pack --compact's second reading of the original, in memory.
grim_add_test(grimkit_compact_reread_tests TOOL grimkit
  SOURCES compact/compact_reread_test.cpp
  LIBS grimkit_core memory_tree)
