# pack --deep, the way back from extract --deep: in memory (an extraction
# into an output tree in memory, packed back through an input tree in
# memory), and as a user runs the program on the disk. Both take the game
# archive of deep/game_archive.h.
add_library(grimkit_game_archive STATIC deep/game_archive.cpp)
target_include_directories(grimkit_game_archive PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/deep)
target_link_libraries(grimkit_game_archive PUBLIC grimkit_image_fixtures unbaler_fixtures soundsift_fixtures grim_vag)
grim_warnings(grimkit_game_archive)

grim_add_test(grimkit_deep_tests TOOL grimkit
  SOURCES deep/deep_test.cpp
  LIBS grimkit_core grimkit_game_archive memory_tree)

grim_add_e2e_test(grimkit_deep_program_tests TOOL grimkit PROGRAM grimkit
  SOURCES deep/deep_program_test.cpp
  LIBS grimkit_game_archive)
