// The checked-in sample archive is exactly what the builder makes, so that
// the demo and the tests show the same thing. Remake it with
//   build/dev/tests/fixtures/unbaler/unbaler_make_samples samples/unbaler
#include <gtest/gtest.h>

#include "archive_builder.h"
#include "test_support.h"

TEST(Sample, MatchesTheBuilder) {
  EXPECT_EQ(grim::test::read_file(UNBALER_SAMPLE), unbaler::fixtures::build_archive(unbaler::fixtures::sample_tree()));
}
