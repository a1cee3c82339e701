# grimkit's sound part: decode and encode speed in process, and the tool that
# scripts/bench-adpcm.sh measures the encoder's quality with.
grim_add_benchmark(grimkit_sound_bench SOURCES sound/sound_bench.cpp LIBS grim_vag grimkit_core)

add_executable(grimkit_adpcm_snr sound/adpcm_snr.cpp)
target_link_libraries(grimkit_adpcm_snr PRIVATE grim_vag grimkit_core)
grim_warnings(grimkit_adpcm_snr)
