#include "common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(OutputFile, FullDeviceIsReportedByWriteOrClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  OutputFile file;
  ASSERT_TRUE(file.create("/dev/full"));
  const Bytes data(100000, 7);
  const bool wrote = file.write(data);
  const bool closed = file.close();
  EXPECT_FALSE(wrote && closed);
  EXPECT_EQ(file.error_text(), "No space left on device");
}

TEST(OutputFile, ANewFileStartsWithoutTheLastFilesError) {
  TempDir dir;
  OutputFile file;
  EXPECT_FALSE(file.create((dir / "no" / "f.bin").string().c_str()));
  ASSERT_TRUE(file.create((dir / "f.bin").string().c_str()));
  EXPECT_EQ(file.error_text(), "");
  EXPECT_TRUE(file.close());
}
