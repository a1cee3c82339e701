# Tests of extract: globs, the ordered work ring, the progress line, and
# extract itself into the in-memory tree.
grim_add_test(grimkit_extract_tests TOOL grimkit
  SOURCES core/glob_test.cpp core/jobs_test.cpp core/progress_test.cpp core/extract_test.cpp
  LIBS grimkit_core memory_tree unbaler_fixtures soundsift_fixtures pigmentor_fixtures)
