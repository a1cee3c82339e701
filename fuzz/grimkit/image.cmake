# Every image of a texture file: the listing, then each image as PNG (read
# back with the tests' own PNG reader and held against the texture's pixels)
# and as the as-is TGA.
grim_add_fuzzer(grimkit_image_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image/image_fuzzer.cpp
  LIBS grimkit_core grimkit_image_fixtures pigmentor_fixtures pigmentor_convert_fixture
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/image/corpus)
