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
