// How much memory the image readers take for files whose headers declare
// far more pixels than the files hold: a reader may take what the file's
// bytes back, never what a header claims. Every allocation of this test
// binary goes through the counting operator new below, which keeps the peak
// of live bytes and refuses (std::bad_alloc) any single request above
// kLargestRequest, so a reader that trusts a header fails here without
// taking the memory.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

#include "bytes/byte_fields.h"
#include "grimkit/image_read.h"
#include "png/png_read.h"
#include "tga/tga_read.h"

#if defined(__SANITIZE_ADDRESS__)
#define GRIM_COUNTING_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRIM_COUNTING_NEW 0
#endif
#endif
#ifndef GRIM_COUNTING_NEW
#define GRIM_COUNTING_NEW 1
#endif

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_refused{0};  // the largest request refused

#if GRIM_COUNTING_NEW
constexpr std::size_t kLargestRequest = std::size_t{64} << 20;

// Each block carries its size in front of it; 16 bytes keep the alignment
// that malloc gives.
constexpr std::size_t kFront = 16;

void* counted_new(std::size_t size) noexcept {
  if (size > kLargestRequest) {
    g_refused = std::max(g_refused.load(), size);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kFront));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t live = g_live += size;
  g_peak = std::max(g_peak.load(), live);
  return block + kFront;
}

void counted_delete(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kFront;
  g_live -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}
#endif

// The bytes allocated beyond what was live when the count was reset.
struct Peak {
  std::size_t base = 0;
  Peak() {
    base = g_live;
    g_peak = base;
    g_refused = 0;
  }
  std::size_t taken() const { return g_peak - base; }
};

}  // namespace

#if GRIM_COUNTING_NEW
void* operator new(std::size_t size) {
  if (void* p = counted_new(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = counted_new(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_new(size); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFewMegabytes = std::size_t{4} << 20;

#define SKIP_UNLESS_COUNTING() \
  if (!GRIM_COUNTING_NEW) GTEST_SKIP() << "the sanitizer's allocator cannot be counted"

Bytes png_chunk(const char (&type)[5], const Bytes& data) {
  Bytes out(8 + data.size() + 4);
  grim::store_be32(out, 0, static_cast<std::uint32_t>(data.size()));
  std::copy(type, type + 4, out.begin() + 4);
  std::copy(data.begin(), data.end(), out.begin() + 8);
  grim::store_be32(out, 8 + data.size(), static_cast<std::uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(4 + data.size()))));
  return out;
}

// 16384 x 16384 RGBA of 16 bits a sample (2.1 GB of raw image data) whose
// IDAT is the zlib stream of 778 zero bytes: 74 bytes in all.
Bytes huge_png() {
  Bytes ihdr(13, 0);
  grim::store_be32(ihdr, 0, 16384);
  grim::store_be32(ihdr, 4, 16384);
  ihdr[8] = 16;
  ihdr[9] = 6;
  const Bytes idat = {0x78, 0x9c, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60, 0x14, 0x30, 0x30, 0x00, 0x00, 0x03, 0x0a, 0x00, 0x01};
  Bytes file(png::kPngSignature.begin(), png::kPngSignature.end());
  for (const Bytes& c : {png_chunk("IHDR", ihdr), png_chunk("IDAT", idat), png_chunk("IEND", {})})
    file.insert(file.end(), c.begin(), c.end());
  return file;
}

// 16384 x 16384 truecolor of 32 bits, run-length, with one run packet of
// 128 pixels: 23 bytes that declare 1 GiB of pixels.
Bytes huge_tga() {
  Bytes file(18, 0);
  file[2] = 10;
  grim::store_le16(file, 12, 16384);
  grim::store_le16(file, 14, 16384);
  file[16] = 32;
  file[17] = 0x20;
  for (const std::uint8_t b : {0xFF, 1, 2, 3, 4}) file.push_back(b);
  return file;
}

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
    ADD_FAILURE() << "the reader asked for a block of " << g_refused << " bytes";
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

// The way pack reads a picture for a texture image of 8 x 8.
TEST(ReadMemory, APictureForATextureImageIsRefusedByItsHeader) {
  SKIP_UNLESS_COUNTING();
  struct Case {
    const char* what;
    Bytes file;
  };
  for (const Case& c : {Case{"PNG", huge_png()}, Case{"TGA", huge_tga()}}) {
    grimkit::RgbaPixels image;
    std::string error;
    const Peak peak;
    EXPECT_FALSE(grimkit::read_image(c.file, grimkit::PictureTarget{3, 8, 8}, image, error)) << c.what;
    EXPECT_EQ(error, "the picture is 16384x16384, image 3 of the texture is 8x8") << c.what;
    EXPECT_EQ(g_refused, 0u) << c.what << ": a request of " << g_refused << " bytes";
    EXPECT_LT(peak.taken(), std::size_t{64} << 10) << c.what;
  }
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
