// The sample banks in samples/soundsift/ are exactly what the bank builder
// makes (soundsift_make_samples writes them anew), and both extract cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_run.h"

namespace soundsift {
namespace {

namespace fs = std::filesystem;

TEST(SoundsiftSamples, EqualWhatTheBuilderMakesAndExtractCleanly) {
  grim::test::TempDir dir;
  std::vector<std::string> args;
  std::string progress = program::kBannerLine;
  const auto samples = fixtures::sample_banks();
  ASSERT_EQ(samples.size(), 2u);
  for (const auto& sample : samples) {
    const fs::path stored = fs::path(SOUNDSIFT_SAMPLES) / sample.file_name;
    EXPECT_EQ(grim::test::read_file(stored), fixtures::build_bank(sample.plan).bytes) << sample.file_name;
    fs::copy_file(stored, dir / sample.file_name);
    args.push_back(sample.file_name);
    progress += "Extracting " + sample.file_name + "...done\n";
  }
  const auto run = program::run_soundsift(args, dir.path());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, progress);
}

}  // namespace
}  // namespace soundsift
