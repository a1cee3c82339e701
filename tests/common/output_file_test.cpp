#include "common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#if !defined(_WIN32)
#include <sys/resource.h>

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
  grim::test::write_file(path, std::string("old content that is longer"));
  OutputFile file;
  ASSERT_TRUE(file.create(path.string().c_str()));
  const Bytes first = {1, 2, 3};
  const Bytes none;
  EXPECT_TRUE(file.write(first));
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
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  OutputFile file;
  if (!file.create(path.c_str())) std::_Exit(2);
  const Bytes data(100000, 7);
  const bool wrote = file.write(data);
  const bool closed = file.close();
  std::fprintf(stderr, "[%s]", file.error_text().c_str());
  std::_Exit(wrote && closed ? 3 : 0);
}

TEST(OutputFileDeathTest, AFailedWriteIsReportedByWriteOrClose) {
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
  ASSERT_TRUE(file.create((dir / "f.bin").string().c_str()));
  EXPECT_EQ(file.error_text(), "");
  EXPECT_TRUE(file.close());
}
