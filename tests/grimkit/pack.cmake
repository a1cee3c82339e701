# What `grimkit pack` reads and writes: the image readers (against files that
# Pillow and ImageMagick write).
grim_add_test(grimkit_pack_tests TOOL grimkit
  SOURCES pack/image_read_test.cpp pack/texture_pack_test.cpp image/texture_cases.cpp
  LIBS grimkit_image grimkit_image_fixtures)
