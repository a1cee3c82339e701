# serve's request layer: any bytes as HTTP requests, answered without a socket.
grim_add_fuzzer(grimkit_serve_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serve_fuzzer.cpp
  LIBS grimkit_core grim_boost_headers pigmentor_fixtures soundsift_fixtures unbaler_fixtures
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/serve)
target_include_directories(grimkit_serve_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/programs/grimkit/src)
