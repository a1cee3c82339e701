# What `grimkit pack` reads and writes: the choice of image reader, and the
# pictures packed back into textures.
grim_add_test(grimkit_pack_tests TOOL grimkit
  SOURCES pack/image_read_test.cpp pack/texture_pack_test.cpp image/texture_cases.cpp
  LIBS grimkit_core grimkit_image_fixtures)
target_include_directories(grimkit_pack_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/image)  # the texture table

# The pack command in memory: what it reads from an input tree and writes
# through a file replacer, and each refusal.
grim_add_test(grimkit_pack_memory_tests TOOL grimkit
  SOURCES pack/pack_test.cpp
  LIBS grimkit_core grimkit_image_fixtures unbaler_fixtures soundsift_fixtures memory_tree)

# The pack command as a user runs it, with the extractors reading what it makes.
grim_add_e2e_test(grimkit_pack_program_tests TOOL grimkit PROGRAM grimkit
  SOURCES pack/pack_program_test.cpp)
add_dependencies(grimkit_pack_program_tests Unbaler)
target_compile_definitions(grimkit_pack_program_tests PRIVATE
  GRIMKIT_SAMPLES="${CMAKE_SOURCE_DIR}/samples"
  UNBALER_PATH="$<TARGET_FILE:Unbaler>")
