// The shrink writer: opacity test, colour compaction, run-length choice.
#include <gtest/gtest.h>

#include "tga/shrink.h"
#include "writer_cases.h"

namespace tga {
namespace {

using test::paletted;
using test::truecolor;

const fixtures::Rgba kRed{0xFF, 0, 0, 0xFF}, kGreen{0, 0xFF, 0, 0xFF}, kBlue{0, 0, 0xFF, 0xFF};

// The expected bytes are the 18-byte header, the colour map, then the pixels. In the first case 00
// 00 is a raw packet with one index 0, 82 01 a run of three (0x82 - 0x80 + 1) and 83 02 a run of
// four: 6 bytes against 8 plain ones, so type 09 is chosen. The translucent entry 3 forces a
// 32-bit map although no pixel uses it. The 24-bit run 83 crosses from the first row of two pixels
// into the second.
TEST(ShrinkWriter, WorkedExamples) {
  std::vector<test::WriterCase> cases = {
      {"paletted, opaque, index 3 unused", paletted(4, 2, "00 01 01 01 02 02 02 02", {kRed, kGreen, kBlue, {1, 2, 3, 0xFF}}, 4),
       "00 01 09 00 00 03 00 18 00 00 00 00 04 00 02 00 08 20  0000FF 00FF00 FF0000  00 00 82 01 83 02"},
      {"paletted, an unused entry translucent", paletted(4, 2, "00 01 01 01 02 02 02 02", {kRed, kGreen, kBlue, {1, 2, 3, 0x80}}, 4),
       "00 01 09 00 00 03 00 20 00 00 00 00 04 00 02 00 08 28  0000FFFF 00FF00FF FF0000FF  00 00 82 01 83 02"},
      {"paletted, not smaller: plain renumbered indices", paletted(2, 2, "01 03 01 03", {kRed, kGreen, kBlue, {1, 2, 3, 0xFF}}, 4),
       "00 01 01 00 00 02 00 18 00 00 00 00 02 00 02 00 08 20  00FF00 030201  00 01 00 01"},
      {"paletted, width 0", paletted(0, 5, "", {kRed}, 1), "00 01 01 00 00 00 00 18 00 00 00 00 00 00 05 00 08 20"},
      {"paletted, an index beyond the declared colours is black",
       paletted(3, 1, "00 00 05", {kRed, kGreen, kBlue, kBlue, kBlue, kBlue}, 2),
       "00 01 01 00 00 02 00 18 00 00 00 00 03 00 01 00 08 20  0000FF 000000  00 00 01"},
      {"24-bit, four equal", truecolor(4, 2, 2, "010203 010203 010203 010203"),
       "00 00 0A 00 00 00 00 00 00 00 00 00 02 00 02 00 18 20  83 03 02 01"},
      {"32-bit opaque loses its alpha", truecolor(5, 2, 1, "010203FF 040506FF"),
       "00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 18 20  030201 060504"},
      {"32-bit with alpha FE keeps it", truecolor(5, 2, 1, "010203FF 040506FE"),
       "00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 20 28  030201FF 060504FE"},
      {"32-bit opaque, runs", truecolor(5, 3, 1, "010203FF 010203FF 010203FF"),
       "00 00 0A 00 00 00 00 00 00 00 00 00 03 00 01 00 18 20  82 030201"},
  };
  // A block size of 6 pixel bytes for one 32-bit pixel: the opaque plain
  // form covers 4 bytes, the one converted pixel and a zero byte.
  fixtures::SshFile ragged = truecolor(5, 1, 1, "010203FF 0909");
  // The block size counts 16 bytes besides the pixel bytes, so only the 6 are pixel data; the two
  // bytes 09 after the pixel must not reach the output.
  ragged.imageBlockSize = 16 + 6;
  cases.push_back({"32-bit ragged block", ragged, "00 00 02 00 00 00 00 00 00 00 00 00 01 00 01 00 18 20  030201 00"});
  test::expect_output(cases, OutputMode::Shrink);
}

// New numbers follow the order of the entries, not of first use: the pixels start with 200, yet 7
// becomes 0 and 200 becomes 1, which gives 01 00 01 00. The other entries are blue and no pixel
// uses them, so blue is absent from the map.
TEST(ShrinkWriter, ColoursInUseKeepTheirOrderAndGetNewNumbers) {
  std::vector<fixtures::Rgba> entries(256, kBlue);
  entries[7] = kRed;
  entries[200] = kGreen;
  // Stored order of an 8-bit palette: entries 8-15 and 16-23 of each 32 exchanged.
  fixtures::SshFile f = paletted(4, 1, "C8 07 C8 07", fixtures::exchange_8bit_groups(entries), 256);
  const auto out = test::convert(fixtures::make_ssh(f), OutputMode::Shrink);
  EXPECT_EQ(test::to_hex(out), test::to_hex(test::hex(
      "00 01 01 00 00 02 00 18 00 00 00 00 04 00 01 00 08 20  0000FF 00FF00  01 00 01 00")));
}

TEST(ShrinkWriter, OutputDoesNotDependOnEarlierImagesOfTheRun) {
  // A first image fills all 256 table entries; the second uses an index
  // beyond its two declared colours.
  std::vector<fixtures::Rgba> many(256, {0x12, 0x34, 0x56, 0xFF});
  fixtures::SshFile full = paletted(16, 16, "", many, 256);
  // An int counter, since a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int k = 0; k < 256; ++k) full.pixelData.push_back(static_cast<std::uint8_t>(k));
  const auto second = fixtures::make_ssh(paletted(3, 1, "00 01 09", {kRed, kGreen}, 2));
  TgaWorkArea work;
  test::convert(fixtures::make_ssh(full), OutputMode::Shrink, work);
  // Index 9 must come out black; an entry kept from the first image would show as 12 34 56.
  EXPECT_EQ(test::convert(second, OutputMode::Shrink, work), test::convert(second, OutputMode::Shrink));
}

TEST(ShrinkWriter, OpacityLooksAtEveryPaletteEntryReadOrElseAtThePixels) {
  struct Case {
    const char* what;
    std::uint32_t entries;
    // Counts only where more than three entries are read; the rows without entries set it to 0 to
    // show that the palette is then ignored.
    std::uint8_t alphaOfEntry3;
    std::string pixels;
    int expected;
  };
  const Case cases[] = {
      {"all entries opaque", 4, 0xFF, "", 1},
      {"one entry FE", 4, 0xFE, "", 0},
      {"translucent entry beyond those read", 3, 0x00, "", 1},
      {"no entries: the pixels decide, opaque", 0, 0x00, "000000FF 000000FF", 1},
      {"no entries: one pixel translucent", 0, 0x00, "000000FF 00000010", 0},
      {"no entries, no pixels", 0, 0x00, "", 1},
  };
  for (const auto& c : cases) {
    SshTexture t;
    // Every entry starts opaque, so entry 3 is the only one that can change the result.
    for (auto& entry : t.palette) entry = {0, 0, 0, 0xFF};
    t.palette[3][3] = c.alphaOfEntry3;
    t.paletteEntries = c.entries;
    const auto pixels = test::hex(c.pixels);
    ASSERT_TRUE(t.pixels.allocate(pixels.size()));
    std::copy(pixels.begin(), pixels.end(), t.pixels.span().begin());
    t.pixelBytes = static_cast<std::uint32_t>(pixels.size());
    EXPECT_EQ(is_fully_opaque(t), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tga
