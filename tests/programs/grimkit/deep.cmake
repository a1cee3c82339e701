# pack --deep: the way back from extract --deep, in memory (an extraction into
# an output tree in memory, packed back through an input tree in memory).
grim_add_test(grimkit_deep_tests TOOL grimkit
  SOURCES deep/deep_test.cpp
  LIBS grimkit_core grimkit_image_fixtures unbaler_fixtures soundsift_fixtures memory_tree)
