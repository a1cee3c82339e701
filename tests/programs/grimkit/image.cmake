# Tests of grimkit's images: the texture mapping and the
# multi-image reader with their own PNG reader (every system), and the real
# clients (Pillow, ImageMagick, pngcheck) and Pigmentor's own files (e2e).
# The fixtures are in tests/fixtures/grimkit; the table of textures is here.
grim_add_test(grimkit_image_tests TOOL grimkit.image
  SOURCES image/texture_image_test.cpp image/texture_cases.cpp
  LIBS grimkit_core grimkit_image_fixtures pigmentor_convert_fixture)

grim_add_e2e_test(grimkit_image_e2e_tests TOOL grimkit.image PROGRAM Pigmentor
  SOURCES image/real_client_test.cpp image/pigmentor_file_test.cpp image/texture_cases.cpp
  LIBS grimkit_core grimkit_image_fixtures)

# grimkit's picture reader's peak memory for a file whose header claims more
# than the texture image takes; a binary of its own, as it counts every
# allocation with the format tests' counting allocator.
find_package(ZLIB REQUIRED)
grim_add_test(grimkit_image_read_memory_tests TOOL grimkit.image
  SOURCES image/read_memory_test.cpp ${PROJECT_SOURCE_DIR}/tests/lib/png/counting_new.cpp
  LIBS grimkit_core ZLIB::ZLIB)
target_include_directories(grimkit_image_read_memory_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/lib/png)
