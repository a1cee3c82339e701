# Writes the archive of the whole-run benchmark of extract --deep:
#   grimkit_make_bench_archive <entries> <out.LNK>
add_executable(grimkit_make_bench_archive ${CMAKE_CURRENT_LIST_DIR}/make_bench_archive.cpp)
target_link_libraries(grimkit_make_bench_archive PRIVATE unbaler_fixtures soundsift_fixtures pigmentor_fixtures)
grim_warnings(grimkit_make_bench_archive)
