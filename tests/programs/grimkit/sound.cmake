# Tests of grimkit's sound part: the VAG decoder and encoder, WAV files and
# MPEG audio lengths. The ffmpeg comparisons are POSIX cases of the same binary.
add_library(grimkit_sound_fixtures STATIC sound/vag_fixtures.cpp sound/mp2_fixtures.cpp)
target_include_directories(grimkit_sound_fixtures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/sound)
target_link_libraries(grimkit_sound_fixtures PUBLIC grim_vag soundsift_core)
grim_warnings(grimkit_sound_fixtures)

grim_add_test(grimkit_sound_tests TOOL grimkit
  SOURCES sound/vag_decode_test.cpp sound/wav_file_test.cpp sound/mp2_duration_test.cpp
          sound/vag_encoder_test.cpp sound/wav_reader_test.cpp sound/real_client_test.cpp
  LIBS grimkit_sound_fixtures soundsift_fixtures)
