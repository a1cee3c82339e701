# Tests of extract: globs, the ordered work ring, the progress line, and
# extract itself into the in-memory tree (its selection of entries apart).
grim_add_test(grimkit_extract_tests TOOL grimkit
  SOURCES core/glob_test.cpp core/jobs_test.cpp core/progress_test.cpp core/extract_test.cpp
          core/selection_test.cpp core/extract_writing_test.cpp core/extract_threads_test.cpp
  LIBS grimkit_core memory_tree unbaler_fixtures soundsift_fixtures pigmentor_fixtures grimkit_image_fixtures)

# extract as a user runs it, on a real disk.
grim_add_e2e_test(grimkit_extract_program_tests TOOL grimkit PROGRAM grimkit
  SOURCES core/extract_program_test.cpp
  LIBS unbaler_fixtures soundsift_fixtures grim_platform)

# extract onto a disk that fills up (a tmpfs the test mounts, as root).
grim_add_e2e_test(grimkit_extract_full_disk_tests TOOL grimkit PROGRAM grimkit
  SOURCES core/extract_full_disk_program_test.cpp
  LIBS unbaler_fixtures)
