// The committed sample textures are exactly what the fixture writer makes.
#include <gtest/gtest.h>

#include <filesystem>

#include "ssh_fixture.h"
#include "test_support.h"

namespace pigmentor {
namespace {

// The check goes both ways: the loop compares each sample's bytes, and the folder listing
// afterwards catches a file that no sample names.
TEST(Samples, CommittedFilesEqualTheFixtureWriter) {
  const std::filesystem::path folder = PIGMENTOR_SAMPLES;
  std::vector<std::string> expected;
  for (const auto& sample : fixtures::sample_textures()) {
    expected.push_back(sample.name);
    EXPECT_EQ(grim::test::read_file(folder / sample.name), sample.bytes)
        << sample.name << " differs; remake it with: pigmentor_make_samples samples samples/pigmentor";
  }
  // Both lists must be in the same order to compare equal, so the names are sorted first.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(grim::test::list_tree(folder), expected) << "samples/pigmentor holds other files";
}

}  // namespace
}  // namespace pigmentor
