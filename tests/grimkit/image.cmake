# Tests of grimkit's images: the PNG writer, the texture mapping and the
# multi-image reader with their own PNG reader (every system), and the real
# clients (Pillow, ImageMagick, pngcheck) and Pigmentor's own files (e2e).
find_package(ZLIB REQUIRED)

add_library(grimkit_image_fixtures STATIC image/texture_fixture.cpp)
target_include_directories(grimkit_image_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/image)
target_link_libraries(grimkit_image_fixtures PUBLIC pigmentor_fixtures common PRIVATE ZLIB::ZLIB)
grim_warnings(grimkit_image_fixtures)

grim_add_test(grimkit_image_tests TOOL grimkit.image
  SOURCES image/png_test.cpp image/texture_image_test.cpp image/texture_cases.cpp
  LIBS grimkit_image grimkit_image_fixtures)

grim_add_e2e_test(grimkit_image_e2e_tests TOOL grimkit.image PROGRAM Pigmentor
  SOURCES image/real_client_test.cpp image/pigmentor_file_test.cpp image/texture_cases.cpp
  LIBS grimkit_image grimkit_image_fixtures)
