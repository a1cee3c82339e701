# grimkit's sound part: the VAG ADPCM decoder, its loop marks and the WAV
# writer, on any bytes.
grim_add_fuzzer(grimkit_vag_fuzzer
  SOURCES sound/vag_fuzzer.cpp
  LIBS grim_vag
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/sound/vag_corpus)

# The WAV reader on any bytes, and what it accepts through the encoder.
grim_add_fuzzer(grimkit_wav_fuzzer
  SOURCES sound/wav_fuzzer.cpp
  LIBS grim_vag
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/sound/wav_corpus)
