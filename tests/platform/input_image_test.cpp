#include "platform/input_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using grim::test::Bytes;
using grim::test::TempDir;

Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  return bytes;
}

Bytes held(const grim::InputImage& image) { return Bytes(image.span().begin(), image.span().end()); }

// Sizes around the page: a single byte, one short of a page, a page and one
// more, and several hundred pages.
TEST(InputImage, HoldsTheWholeFileMappedAndStaysWholeAfterTheFileIsClosed) {
  TempDir dir;
  for (const std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{4097}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const Bytes bytes = pattern(size);
    grim::test::write_file(dir / "in.bin", bytes);
    grim::InputFile file;
    ASSERT_TRUE(file.open((dir / "in.bin").string().c_str())) << file.error_text();
    grim::InputImage image;
    ASSERT_EQ(image.load(file), grim::WholeRead::done) << file.error_text();
    file.close();
    EXPECT_TRUE(image.is_mapped());
    EXPECT_EQ(held(image), bytes);
    image.release();
    EXPECT_EQ(image.size(), 0u);
  }
}

TEST(InputImage, AnEmptyFileIsAnEmptyImage) {
  TempDir dir;
  grim::test::write_file(dir / "empty.bin", Bytes{});
  grim::InputFile file;
  ASSERT_TRUE(file.open((dir / "empty.bin").string().c_str())) << file.error_text();
  grim::InputImage image;
  EXPECT_EQ(image.load(file), grim::WholeRead::done);
  EXPECT_EQ(image.size(), 0u);
}

// A file cut between its open and its load would fault past its new end if
// it were mapped: it is read instead, and the cut is a short read with its
// text, for every cut from nothing left to one byte missing.
TEST(InputImage, AFileCutSinceItWasOpenedEndsEarlyInsteadOfFaulting) {
  TempDir dir;
  const std::size_t size = std::size_t{1} << 20;
  for (const std::size_t cut_to : {std::size_t{0}, std::size_t{4096}, size - 1}) {
    SCOPED_TRACE(cut_to);
    grim::test::write_file(dir / "in.bin", pattern(size));
    grim::InputFile file;
    ASSERT_TRUE(file.open((dir / "in.bin").string().c_str())) << file.error_text();
    fs::resize_file(dir / "in.bin", cut_to);
    grim::InputImage image;
    EXPECT_EQ(image.load(file), grim::WholeRead::read_failed);
    EXPECT_EQ(file.error_text(), "the file ended early");
    EXPECT_EQ(file.last_short_read().size_then, cut_to);
    EXPECT_EQ(image.size(), 0u);
    EXPECT_FALSE(image.is_mapped());
  }
}

#if !defined(_WIN32)  // a mapped file cannot be cut on Windows
// A file cut while it is mapped: its lost bytes read as zeros instead of
// faulting, and the image says that it was cut.
TEST(InputImage, AFileCutWhileMappedReadsAsZerosAndSaysSo) {
  TempDir dir;
  const std::size_t size = std::size_t{1} << 20;
  grim::test::write_file(dir / "in.bin", pattern(size));
  grim::InputFile file;
  ASSERT_TRUE(file.open((dir / "in.bin").string().c_str())) << file.error_text();
  grim::InputImage image;
  ASSERT_EQ(image.load(file), grim::WholeRead::done);
  ASSERT_TRUE(image.is_mapped());
  EXPECT_TRUE(image.whole());
  fs::resize_file(dir / "in.bin", 10000);
  EXPECT_FALSE(image.whole()) << "a page past the new end is lost";
  const auto bytes = image.span();
  EXPECT_EQ(bytes[5000], pattern(size)[5000]) << "a byte before the cut";
  EXPECT_EQ(bytes[size - 1], 0u) << "a byte past the cut";
  EXPECT_TRUE(image.cut_seen());
  EXPECT_FALSE(image.whole());
}
#endif

#if defined(__linux__)
// Pages of this process in memory (the second field of /proc/self/statm).
std::size_t resident_pages() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident;
}

// An image whose pages come in as read holds what it read and no more, lets
// go of it when told, reads the same bytes after that, and still sees a cut.
TEST(InputImage, PagesOnDemandComeInAsReadAndGoWhenReleased) {
  TempDir dir;
  const std::size_t size = std::size_t{32} << 20;
  const Bytes bytes = pattern(size);
  grim::test::write_file(dir / "in.bin", bytes);
  grim::InputFile file;
  ASSERT_TRUE(file.open((dir / "in.bin").string().c_str())) << file.error_text();
  grim::InputImage image;
  const std::size_t before = resident_pages();
  ASSERT_EQ(image.load_on_demand(file), grim::WholeRead::done);
  ASSERT_TRUE(image.is_mapped());
  const std::size_t pages = size / 4096;
  EXPECT_LT(resident_pages(), before + pages / 4) << "nothing read yet";
  // Compared in place: a copy would add pages of its own (and a sanitizer's
  // allocator keeps them).
  const auto same = [&] { return std::equal(image.span().begin(), image.span().end(), bytes.begin(), bytes.end()); };
  EXPECT_TRUE(same());
  EXPECT_GT(resident_pages(), before + pages / 2) << "all of it read";
  image.release_pages_read();
  EXPECT_LT(resident_pages(), before + pages / 4) << "let go of";
  EXPECT_EQ(image.span()[size - 1], bytes[size - 1]);
  EXPECT_TRUE(same());
  image.release_pages_read();
  fs::resize_file(dir / "in.bin", 10000);
  EXPECT_EQ(image.span()[size - 1], 0u) << "a byte past the cut";
  EXPECT_TRUE(image.cut_seen());
}
#endif

// A file that grew since it was opened gives the bytes it had then.
TEST(InputImage, AFileThatGrewGivesTheSizeItHadAtOpen) {
  TempDir dir;
  const Bytes bytes = pattern(10000);
  grim::test::write_file(dir / "in.bin", bytes);
  grim::InputFile file;
  ASSERT_TRUE(file.open((dir / "in.bin").string().c_str())) << file.error_text();
  fs::resize_file(dir / "in.bin", 50000);
  grim::InputImage image;
  ASSERT_EQ(image.load(file), grim::WholeRead::done) << file.error_text();
  EXPECT_EQ(held(image), bytes);
}

}  // namespace
