# Tests of grimkit's core: the entry lists, the command line (pack's options
# that the original's kind does not take among it), list in both forms, and
# the program as a user runs it (JSON read by Python's json), and the words
# it gives the faults of the format libraries.
grim_add_test(grimkit_core_tests TOOL grimkit
  SOURCES core/entries_test.cpp core/options_test.cpp core/pack_usage_test.cpp core/fault_text_test.cpp
  LIBS grimkit_core unbaler_fixtures soundsift_fixtures pigmentor_fixtures memory_tree)

grim_add_e2e_test(grimkit_program_tests TOOL grimkit PROGRAM grimkit
  SOURCES core/program_test.cpp
  LIBS grimkit_core unbaler_fixtures soundsift_fixtures)
add_dependencies(grimkit_program_tests Unbaler Soundsift)
target_compile_definitions(grimkit_program_tests PRIVATE
  GRIMKIT_VERSION="${PROJECT_VERSION}"
  UNBALER_PATH="$<TARGET_FILE:Unbaler>"
  SOUNDSIFT_PATH="$<TARGET_FILE:Soundsift>")

# extract: its own tests.
include(${CMAKE_CURRENT_LIST_DIR}/core/extract.cmake)
