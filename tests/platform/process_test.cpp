// The support library's process-wide behaviour, watched from outside through
// common_stream_probe: what one combined stream reads like, what happens with
// closed or failing standard descriptors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Descriptor;
using grim::test::RunOptions;
using grim::test::RunResult;
using grim::test::TempDir;

RunResult probe(const std::vector<std::string>& args, const fs::path& cwd, const RunOptions& options = {}) {
  return grim::test::run_program(GRIM_PROGRAM_PATH, args, cwd, options);
}

TEST(StdConsole, StandardOutputAndErrorReadInProgramOrderAsOneStream) {
  TempDir dir;
  const RunResult run = probe({"order"}, dir.path(), {.merge_streams = true});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.both,
            "banner\n\nWorking on a...\n\tsomething failed\nWorking on b...done\na warning 2\nclosing\n");
}

TEST(StdConsole, EachStreamAloneHoldsItsOwnWords) {
  TempDir dir;
  const RunResult run = probe({"order"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "banner\n\nWorking on a...Working on b...done\nclosing\n");
  EXPECT_EQ(run.err, "\n\tsomething failed\na warning 2\n");
}

// Closed descriptors, /dev/full and symbolic links are POSIX cases.
#if !defined(_WIN32)
TEST(StandardStreams, ClosedOrFailingDescriptorsAtStartAndAtExit) {
  struct Case {
    const char* name;
    RunOptions options;
    int status;  // the run's own status, handed to finish_standard_output
    int exit_code;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"all open", {}, 0, 0, "words on standard output\n", "a warning on standard error\n"},
      {"all open, failed run", {}, 1, 1, "words on standard output\n", "a warning on standard error\n"},
      // 2>&-: the warning goes to the null device, never into the file.
      {"2>&-", {.err = Descriptor::closed}, 0, 0, "words on standard output\n", ""},
      {"<&-", {.in = Descriptor::closed}, 0, 0, "words on standard output\n", "a warning on standard error\n"},
      // >&-: what was printed was lost, as a write to the closed descriptor would have been.
      {">&-", {.out = Descriptor::closed}, 0, 1, "",
       "a warning on standard error\nCouldn't write to standard output: Bad file descriptor\n"},
      {">/dev/full", {.out = Descriptor::full_device}, 0, 1, "",
       "a warning on standard error\nCouldn't write to standard output: No space left on device\n"},
      {">&- 2>&-", {.out = Descriptor::closed, .err = Descriptor::closed}, 0, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const RunResult run = probe({"streams", "made.bin", std::to_string(c.status)}, dir.path(), c.options);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    // The file holds its own bytes only, whichever descriptor number it got.
    const grim::test::Bytes made = grim::test::read_file(dir / "made.bin");
    EXPECT_EQ(std::string(made.begin(), made.end()), "the file's own bytes\n");
  }
}

TEST(StandardStreams, NothingPrintedWithStandardOutputClosedIsNoFailure) {
  TempDir dir;
  const RunResult run = probe({"quiet"}, dir.path(), {.out = Descriptor::closed});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
}
#endif

}  // namespace
