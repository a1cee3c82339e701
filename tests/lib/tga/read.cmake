# The TGA reader: the forms it reads and the files it refuses, with their
# faults (grimkit's texts for them are tested with grimkit).
grim_add_test(tga_read_tests TOOL tga
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tga_read_test.cpp
  LIBS grim_tga pillow_forms)
