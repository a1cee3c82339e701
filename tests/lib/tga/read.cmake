# The TGA reader: the forms it reads and the files it refuses (with the
# texts grimkit gives their faults).
grim_add_test(tga_read_tests TOOL tga
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tga_read_test.cpp
  LIBS grim_tga grimkit_core pillow_forms)
