# grimkit diff: in memory (the pairing, a table of file pairs with their text,
# messages, status and JSON), and as a user runs it (statuses, unreadable
# files, the JSON read by Python's json).
add_library(grimkit_diff_fixtures STATIC diff/diff_fixtures.cpp)
target_include_directories(grimkit_diff_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/diff)
target_link_libraries(grimkit_diff_fixtures PUBLIC unbaler_fixtures soundsift_fixtures grimkit_image_fixtures)
grim_warnings(grimkit_diff_fixtures)

grim_add_test(grimkit_diff_tests TOOL grimkit
  SOURCES diff/diff_test.cpp
  LIBS grimkit_core grimkit_diff_fixtures)

grim_add_e2e_test(grimkit_diff_program_tests TOOL grimkit PROGRAM grimkit
  SOURCES diff/diff_program_test.cpp
  LIBS grimkit_diff_fixtures)
