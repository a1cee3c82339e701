// The SSH library's own work beside the reader: the two decodings of
// paletted images, and the writer that puts new pixels into an image, with
// the faults it gives as data.
#include <gtest/gtest.h>

#include <cstring>

#include "byte_text.h"
#include "bytes/byte_source.h"
#include "ssh/ssh_texture.h"
#include "ssh/ssh_write.h"
#include "ssh_fixture.h"

namespace ssh {
namespace {

namespace fixtures = ::pigmentor::fixtures;
using fixtures::Bytes;
using fixtures::Rgba;
using fixtures::SshFile;
namespace test {
using fixtures::hex;
}

TEST(SshReader, Expand4BitIndicesLowNibbleFirst) {
  const Bytes source = test::hex("2A F0 01 9C 7E");  // a 3 x 3 image: 5 bytes
  Bytes destination(10, 0xEE);
  expand_4bit_indices(source, destination);
  EXPECT_EQ(destination, test::hex("0A 02 00 0F 01 00 0C 09 0E 07"));
  // A short destination is filled only as far as it goes.
  Bytes shortDestination(3, 0xEE);
  expand_4bit_indices(source, shortDestination);
  EXPECT_EQ(shortDestination, test::hex("0A 02 EE"));
}

TEST(SshReader, Reorder8BitPaletteExchangesTheMiddleRunsOfEachGroup) {
  struct Case {
    std::uint32_t entries;
    std::vector<std::pair<int, int>> slotHoldsOld;  // slot, old slot
    std::vector<int> unchanged;
  };
  const Case cases[] = {
      {256, {{8, 16}, {16, 8}, {15, 23}, {47, 55}, {55, 47}, {240, 232}, {232, 240}}, {0, 7, 24, 39, 56, 71, 248, 255}},
      {40, {{8, 16}, {23, 15}}, {40, 47, 48, 55}},
      {41, {{8, 16}, {40, 48}, {55, 47}}, {56, 72}},
      {16, {{8, 16}, {16, 8}}, {0, 7, 24}},
      {0, {{8, 16}, {16, 8}}, {0, 40}},
  };
  for (const auto& c : cases) {
    SshTexture t;
    for (std::size_t k = 0; k < kPaletteSlots; ++k) t.palette[k] = {static_cast<std::uint8_t>(k), 1, 2, 3};
    t.paletteEntries = c.entries;
    reorder_8bit_palette(t);
    for (auto [slot, old] : c.slotHoldsOld) EXPECT_EQ(t.palette[slot][0], old) << c.entries << " entries, slot " << slot;
    for (int slot : c.unchanged) EXPECT_EQ(t.palette[slot][0], slot) << c.entries << " entries, slot " << slot;
  }
}

// `made` as a file, its image read as a program reads it before writing
// into it, then the writer on the first `given` bytes of the file (0: all).
WriteFault write(Bytes& file, const SshFile& made, const grim::RgbaPixels& pixels, bool nearest,
                 std::size_t given = 0) {
  file = fixtures::make_ssh(made);
  SshTexture texture;
  TextureRelease release{texture};
  grim::MemorySource source(file);
  EXPECT_TRUE(read_ssh_image(texture, source, 0).ok());
  return write_ssh_image(std::span(file).first(given == 0 ? file.size() : given), texture, pixels, nearest);
}

grim::RgbaPixels picture(std::uint32_t width, std::uint32_t height, std::vector<Rgba> colours) {
  grim::RgbaPixels pixels{width, height, {}};
  for (const Rgba& colour : colours) pixels.rgba.insert(pixels.rgba.end(), colour.begin(), colour.end());
  return pixels;
}

SshFile paletted(std::uint32_t type, std::uint16_t width, std::uint16_t height, const std::string& indices,
                 std::vector<Rgba> entries) {
  SshFile f;
  f.pixelType = type;
  f.width = width;
  f.height = height;
  f.pixelData = fixtures::hex(indices);
  f.paletteColours = static_cast<std::uint16_t>(entries.size());
  f.paletteEntries = std::move(entries);
  return f;
}

constexpr Rgba kRed = {0xFF, 0, 0, 0xFF};
constexpr Rgba kGreen = {0, 0xFF, 0, 0xFF};
constexpr Rgba kBlue = {0, 0, 0xFF, 0xFF};
constexpr Rgba kNearRed = {0xF0, 0x10, 0, 0xFF};
constexpr Rgba kBlack = {0, 0, 0, 0xFF};

struct WriteCase {
  const char* what;
  SshFile file;
  grim::RgbaPixels pixels;
  bool nearest;
  std::string pixelData;  // the pixel bytes after the write, hex
};

// What a pixel becomes: the entry it had while that one still has its
// colour, else the first entry of the colour, else (only when asked) the
// nearest entry, the first of equals; a nibble past the last pixel and the
// entries the file lacks as opaque black.
TEST(SshWriter, PixelsTakeTheirEntryTheFirstOfTheirColourOrTheNearest) {
  const WriteCase cases[] = {
      {"unchanged 4-bit picture with a repeated entry", paletted(1, 3, 1, "21 F3", {kRed, kGreen, kGreen, kBlue}),
       picture(3, 1, {kGreen, kGreen, kBlue}), false, "21 F3"},
      {"a new colour takes its first entry; the spare nibble stays",
       paletted(1, 3, 1, "21 F3", {kRed, kGreen, kGreen, kBlue}), picture(3, 1, {kBlue, kRed, kGreen}), false,
       "03 F1"},
      {"the nearest entry, the first of two equals", paletted(1, 2, 1, "00", {kBlue, kRed, kRed}),
       picture(2, 1, {kNearRed, kBlue}), true, "01"},
      {"opaque black stands for the entries the file lacks", paletted(1, 2, 1, "10", {kRed}),
       picture(2, 1, {kRed, kBlack}), false, "10"},
      {"8-bit indices in index order while the file keeps groups exchanged",
       paletted(2, 2, 1, "00 00", [] {
         std::vector<Rgba> entries(24, kBlack);
         entries[16] = kGreen;  // stored at 16, index 8 in index order
         return entries;
       }()),
       picture(2, 1, {kGreen, kBlack}), false, "08 00"},
      {"a 4-bit image reaches its sixteenth entry", paletted(1, 2, 1, "00", [] {
         std::vector<Rgba> entries(16, kBlack);
         entries[15] = kBlue;
         return entries;
       }()),
       picture(2, 1, {kBlue, kBlack}), false, "0F"},
      {"truecolor 32-bit takes the pixels as they are", [] {
         SshFile f;
         f.pixelType = kTruecolor32;
         f.width = 1;
         f.height = 1;
         f.pixelData = fixtures::hex("00 00 00 00");
         return f;
       }(),
       picture(1, 1, {{1, 2, 3, 4}}), false, "01 02 03 04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file;
    const WriteFault fault = write(file, c.file, c.pixels, c.nearest);
    EXPECT_EQ(fault.code, WriteFaultCode::none);
    SshFile expected = c.file;
    expected.pixelData = fixtures::hex(c.pixelData);
    EXPECT_EQ(fixtures::to_hex(file), fixtures::to_hex(fixtures::make_ssh(expected)));
  }
}

struct FaultCase {
  const char* what;
  SshFile file;
  grim::RgbaPixels pixels;
  std::size_t fileBytes;  // the bytes of the file the writer is given; 0: all
  WriteFault expected;
};

TEST(SshWriter, RefusesWhatDoesNotFitWithTheNumbersOfItsMessage) {
  const SshFile palette = paletted(1, 2, 2, "10 10", {kRed, kGreen});
  SshFile truecolor24;
  truecolor24.pixelType = kTruecolor24;
  truecolor24.width = 2;
  truecolor24.height = 2;
  truecolor24.pixelData = Bytes(12, 0);
  const Rgba clear = {1, 2, 3, 0x80};
  const FaultCase cases[] = {
      {"the picture's size", palette, picture(3, 2, std::vector<Rgba>(6, kRed)), 0,
       {WriteFaultCode::size_differs, 3, 2, 2, 2, 0, 0, {}}},
      {"a colour the palette lacks", palette, picture(2, 2, {kRed, kGreen, kGreen, kBlue}), 0,
       {WriteFaultCode::not_in_palette, 2, 2, 2, 2, 1, 1, kBlue}},
      {"alpha for a 24-bit image", truecolor24, picture(2, 2, {kRed, kRed, clear, kRed}), 0,
       {WriteFaultCode::not_opaque, 2, 2, 2, 2, 0, 1, clear}},
      {"the picture's height", palette, picture(2, 3, std::vector<Rgba>(6, kRed)), 0,
       {WriteFaultCode::size_differs, 2, 3, 2, 2, 0, 0, {}}},
      {"the pixel data beyond the bytes given", truecolor24, picture(2, 2, std::vector<Rgba>(4, kRed)), 59,
       {WriteFaultCode::pixels_missing, 2, 2, 2, 2, 0, 0, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file;
    const WriteFault fault = write(file, c.file, c.pixels, false, c.fileBytes);
    EXPECT_EQ(fault.code, c.expected.code);
    EXPECT_EQ(fault.pictureWidth, c.expected.pictureWidth);
    EXPECT_EQ(fault.pictureHeight, c.expected.pictureHeight);
    EXPECT_EQ(fault.imageWidth, c.expected.imageWidth);
    EXPECT_EQ(fault.imageHeight, c.expected.imageHeight);
    if (c.expected.code == WriteFaultCode::not_in_palette || c.expected.code == WriteFaultCode::not_opaque) {
      EXPECT_EQ(fault.x, c.expected.x);
      EXPECT_EQ(fault.y, c.expected.y);
      EXPECT_EQ(fault.colour, c.expected.colour);
    }
  }
}

// The image's own pixel data shorter than its size needs: the bytes after it
// in the file belong to the next block and are never written over.
TEST(SshWriter, RefusesAnImageWhosePixelDataIsShorterThanItsSize) {
  const SshFile made = paletted(1, 2, 2, "10 10", {kRed, kGreen});
  const Bytes original = fixtures::make_ssh(made);
  Bytes file = original;
  SshTexture texture;
  TextureRelease release{texture};
  grim::MemorySource source(file);
  ASSERT_TRUE(read_ssh_image(texture, source, 0).ok());
  ASSERT_EQ(texture.pixelBytes, 2u);
  texture.pixelBytes = 1;
  const WriteFault fault = write_ssh_image(file, texture, picture(2, 2, std::vector<Rgba>(4, kGreen)), false);
  EXPECT_EQ(fault.code, WriteFaultCode::pixels_missing);
  EXPECT_EQ(fixtures::to_hex(file), fixtures::to_hex(original));
}

}  // namespace
}  // namespace ssh
