/*
 * Drives OutputFile through create, write and close on real files in a temporary folder, then
 * reads the disk back to see what came of it. The later tests share one helper that runs the whole
 * sequence and returns the outcome, the error text and whether an input was the reason. They first
 * put a folder, a hard link, a symbolic link or a FIFO at the output name, then check that name
 * and whatever it shared or led to. The size limit case needs a child process, since the limit
 * would otherwise stay on for later tests.
 */
#include "common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_identity.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#endif

#include "test_support.h"

using grim::OutputFile;
using grim::test::Bytes;
using grim::test::TempDir;

TEST(OutputFile, WritesAllBytesAndReplacesAnOldFile) {
  TempDir dir;
  const auto path = dir / "f.bin";
  // Longer than the three bytes written below, so an old tail left in place would show in the
  // comparison.
  grim::test::write_file(path, std::string("old content that is longer"));
  OutputFile file;
  ASSERT_TRUE(file.create(path.string().c_str()));
  const Bytes first = {1, 2, 3};
  const Bytes none;
  EXPECT_TRUE(file.write(first));
  // An empty write succeeds and adds nothing.
  EXPECT_TRUE(file.write(none));
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(grim::test::read_file(path), first);
}

TEST(OutputFile, CreateFailureKeepsTheSystemText) {
  TempDir dir;
  OutputFile file;
  EXPECT_FALSE(file.create((dir / "no" / "f.bin").string().c_str()));
  EXPECT_EQ(file.error_text(), "No such file or directory");
}

#if !defined(_WIN32)
// A write that the system refuses: create() never writes through a device
// node (it would replace /dev/full, and tests may run as root), so the
// refusal comes from a file size limit in a child process instead.
// Runs in the death test's child: writes more than the limit allows, prints
// the error text and ends with 0 when the write or the close failed.
[[noreturn]] void write_past_a_size_limit(const std::string& path) {
  // Passing the limit raises SIGXFSZ, which by default ends the process; with it ignored, the
  // write fails with an error that can be reported.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  OutputFile file;
  // Status 2 sets a failed create apart from 0, the awaited failure, and from 3, where both calls
  // claimed success.
  if (!file.create(path.c_str())) std::_Exit(2);
  const Bytes data(100000, 7);
  const bool wrote = file.write(data);
  // Runs even after a failed write, as the refusal may surface in either call.
  const bool closed = file.close();
  std::fprintf(stderr, "[%s]", file.error_text().c_str());
  std::_Exit(wrote && closed ? 3 : 0);
}

TEST(OutputFileDeathTest, AFailedWriteIsReportedByWriteOrClose) {
  // This style starts the test binary anew for the child, so the lines above EXPECT_EXIT run there
  // again and the limit never touches the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  EXPECT_EXIT(write_past_a_size_limit((dir / "f.bin").string()), testing::ExitedWithCode(0),
              "^\\[File too large\\]$");
}
#endif

TEST(OutputFile, ANewFileStartsWithoutTheLastFilesError) {
  TempDir dir;
  OutputFile file;
  EXPECT_FALSE(file.create((dir / "no" / "f.bin").string().c_str()));
  // The same object is used again, so a successful create has to clear the text that the failed
  // one left.
  ASSERT_TRUE(file.create((dir / "f.bin").string().c_str()));
  EXPECT_EQ(file.error_text(), "");
  EXPECT_TRUE(file.close());
}

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
  const Bytes bytes = grim::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Creates `path`, writes "new" and closes; false with the error text on a refusal.
bool make(const fs::path& path, std::string& error_text, const grim::InputFiles* inputs = nullptr,
          bool* input_refusal = nullptr) {
  OutputFile file;
  file.protect(inputs);
  const Bytes bytes = {'n', 'e', 'w'};
  // The chain stops at the first failure, so the text read next belongs to that step; after a
  // failed write, close is not called here.
  const bool made = file.create(path.string().c_str()) && file.write(bytes) && file.close();
  error_text = file.error_text();
  if (input_refusal != nullptr) *input_refusal = file.is_input_refusal();
  return made;
}

}  // namespace

TEST(OutputFile, RefusesAFolderAtTheName) {
  TempDir dir;
  fs::create_directory(dir / "out");
  grim::test::write_file(dir / "out" / "keep", std::string("kept"));
  std::string error_text;
  EXPECT_FALSE(make(dir / "out", error_text));
  EXPECT_EQ(error_text, "Is a directory");
  EXPECT_EQ(text_of(dir / "out" / "keep"), "kept");
}

TEST(OutputFile, RefusesAProtectedInputAlsoThroughAHardLink) {
  TempDir dir;
  grim::test::write_file(dir / "input", std::string("the input"));
  // A second name for the same file: comparing paths would miss it, only the file's identity gives
  // it away.
  fs::create_hard_link(dir / "input", dir / "hard");
  grim::InputFiles inputs;
  grim::FileIdentity identity;
  ASSERT_TRUE(grim::identity_of_name((dir / "input").string().c_str(), identity));
  inputs.add(identity);
  for (const char* name : {"input", "hard"}) {
    std::string error_text;
    // Starts as the opposite of the awaited value, so a flag that was never set fails the check.
    bool refusal = false;
    EXPECT_FALSE(make(dir / name, error_text, &inputs, &refusal)) << name;
    EXPECT_EQ(error_text, OutputFile::kInputRefusalText);
    EXPECT_TRUE(refusal);
  }
  EXPECT_EQ(text_of(dir / "input"), "the input");
  // An unrelated name is made as usual, and its refusal flag is clear.
  std::string error_text;
  bool refusal = true;
  EXPECT_TRUE(make(dir / "other", error_text, &inputs, &refusal));
  EXPECT_FALSE(refusal);
}

TEST(OutputFile, AHardLinkAtTheNameIsReplacedAndTheSharedFileKept) {
  TempDir dir;
  grim::test::write_file(dir / "shared", std::string("shared bytes"));
  fs::create_hard_link(dir / "shared", dir / "out");
  std::string error_text;
  ASSERT_TRUE(make(dir / "out", error_text)) << error_text;
  EXPECT_EQ(text_of(dir / "out"), "new");
  EXPECT_EQ(text_of(dir / "shared"), "shared bytes");
  // Down from 2 to 1: the output name now has a file of its own. Truncating in place would have
  // changed both names and left the count at 2.
  EXPECT_EQ(fs::hard_link_count(dir / "shared"), 1u);
}

// Symbolic links and FIFOs are POSIX cases.
#if !defined(_WIN32)
TEST(OutputFile, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  TempDir dir;
  fs::create_directory(dir / "outside");
  grim::test::write_file(dir / "outside" / "victim", std::string("victim"));
  fs::create_directory(dir / "outside" / "folder");
  fs::create_directory(dir / "out");
  fs::create_symlink(dir / "outside" / "victim", dir / "out" / "file_link");
  // Following this link would create "absent" in the outside folder, which the listing at the end
  // would show.
  fs::create_symlink(dir / "outside" / "absent", dir / "out" / "dangling");
  fs::create_directory_symlink(dir / "outside" / "folder", dir / "out" / "folder_link");
  // A link to a protected input is replaced too: the name is not the input.
  grim::InputFiles inputs;
  grim::FileIdentity victim;
  ASSERT_TRUE(grim::identity_of_name((dir / "outside" / "victim").string().c_str(), victim));
  inputs.add(victim);
  for (const char* name : {"file_link", "dangling", "folder_link"}) {
    std::string error_text;
    ASSERT_TRUE(make(dir / "out" / name, error_text, &inputs)) << name << ": " << error_text;
    EXPECT_FALSE(fs::is_symlink(dir / "out" / name)) << name;
    EXPECT_EQ(text_of(dir / "out" / name), "new");
  }
  EXPECT_EQ(text_of(dir / "outside" / "victim"), "victim");
  EXPECT_EQ(grim::test::list_tree(dir / "outside"), (std::vector<std::string>{"folder/", "victim"}));
}

TEST(OutputFile, AFifoAtTheNameIsReplacedWithoutWaitingForAReader) {
  TempDir dir;
  // Opening a FIFO for writing normally blocks until a reader comes, and none does here, so
  // opening the name as it stands would hang the test.
  ASSERT_EQ(mkfifo((dir / "out").string().c_str(), 0600), 0);
  std::string error_text;
  ASSERT_TRUE(make(dir / "out", error_text)) << error_text;
  EXPECT_TRUE(fs::is_regular_file(dir / "out"));
  EXPECT_EQ(text_of(dir / "out"), "new");
}
#endif
