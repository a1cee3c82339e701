// How much memory the image readers take for files whose headers declare
// far more pixels than the files hold: a reader may take what the file's
// bytes back, never what a header claims. Every allocation of this test
// binary is counted (counting_new.h).
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>

#include "bytes/byte_fields.h"
#include "counting_new.h"
#include "png/png_read.h"
#include "tga/tga_read.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using grim::test::huge_png;
using grim::test::huge_tga;
using grim::test::largest_refused;
using grim::test::Peak;
using grim::test::png_chunk;

constexpr std::size_t kFewMegabytes = std::size_t{4} << 20;

// Reads `file` with `read` (given `wanted`, if any): it must be refused with
// `expected`, having taken less than `most` bytes and asked for no block
// larger than kLargestRequest.
template <typename Fault, typename Read>
void expect_refused_small(Read read, const Bytes& file, std::optional<grim::PictureDimensions> wanted,
                          const Fault& expected, std::size_t most) {
  grim::RgbaPixels image;
  Fault fault;
  const Peak peak;
  try {
    EXPECT_FALSE(read(file, image, fault, wanted));
  } catch (const std::bad_alloc&) {
    ADD_FAILURE() << "the reader asked for a block of " << largest_refused() << " bytes";
    return;
  }
  EXPECT_LT(peak.taken(), most);
  EXPECT_EQ(fault, expected);
}

TEST(ReadMemory, AHeaderAloneTakesNoMemory) {
  SKIP_UNLESS_COUNTING();
  const Bytes png_file = huge_png();
  ASSERT_EQ(png_file.size(), 74u);
  const auto read_png = [](auto&&... args) { return png::read_png(args...); };
  const auto read_tga = [](auto&&... args) { return tga::read_tga(args...); };
  using png::PngReadError, tga::TgaReadError;
  expect_refused_small(read_png, png_file, std::nullopt, png::PngReadFault{.error = PngReadError::data_damaged},
                       kFewMegabytes);
  expect_refused_small(read_tga, huge_tga(), std::nullopt, tga::TgaReadFault{.error = TgaReadError::packets_past_end},
                       kFewMegabytes);
  // Given the size it must have, a reader refuses another from the header.
  expect_refused_small(read_png, png_file, grim::PictureDimensions{64, 64},
                       png::PngReadFault{.error = PngReadError::wrong_size, .width = 16384, .height = 16384},
                       std::size_t{64} << 10);
  expect_refused_small(read_tga, huge_tga(), grim::PictureDimensions{16384, 16383},
                       tga::TgaReadFault{.error = TgaReadError::wrong_size, .width = 16384, .height = 16384},
                       std::size_t{64} << 10);
}

// What a file does back is still read, whatever its size: a grey PNG of
// 2048 x 512 (1 MiB of raw data from a stream of a few KiB) and a run-length
// TGA of the same size.
TEST(ReadMemory, WhatTheDataBacksIsRead) {
  SKIP_UNLESS_COUNTING();
  const std::uint32_t width = 2048, height = 512;
  Bytes raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) raw.push_back(static_cast<std::uint8_t>(y));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes idat(size);
  ASSERT_EQ(compress(idat.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  idat.resize(size);
  Bytes ihdr(13, 0);
  grim::store_be32(ihdr, 0, width);
  grim::store_be32(ihdr, 4, height);
  ihdr[8] = 8;
  Bytes png_file(png::kPngSignature.begin(), png::kPngSignature.end());
  for (const Bytes& c : {png_chunk("IHDR", ihdr), png_chunk("IDAT", idat), png_chunk("IEND", {})})
    png_file.insert(png_file.end(), c.begin(), c.end());

  Bytes tga_file(18, 0);
  tga_file[2] = 11;
  grim::store_le16(tga_file, 12, static_cast<std::uint16_t>(width));
  grim::store_le16(tga_file, 14, static_cast<std::uint16_t>(height));
  tga_file[16] = 8;
  tga_file[17] = 0x20;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t run = 0; run < width / 128; ++run) {
      tga_file.push_back(0xFF);
      tga_file.push_back(static_cast<std::uint8_t>(y));
    }

  const std::size_t rgba = std::size_t{width} * height * 4;
  grim::RgbaPixels image;
  {
    png::PngReadFault fault;
    const Peak peak;
    ASSERT_TRUE(png::read_png(png_file, image, fault)) << static_cast<int>(fault.error);
    EXPECT_LT(peak.taken(), rgba + 3 * raw.size());
  }
  EXPECT_EQ(image.rgba[4 * (std::size_t{width} * 300 + 7)], 300 % 256);
  {
    tga::TgaReadFault fault;
    const Peak peak;
    ASSERT_TRUE(tga::read_tga(tga_file, image, fault)) << static_cast<int>(fault.error);
    EXPECT_LT(peak.taken(), 2 * rgba);
  }
  EXPECT_EQ(image.rgba[4 * (std::size_t{width} * 300 + 7)], 300 % 256);
}

}  // namespace
