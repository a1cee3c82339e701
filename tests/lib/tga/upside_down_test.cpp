// The truecolor upside-down writer.
#include <gtest/gtest.h>

#include "writer_cases.h"

namespace tga {
namespace {

using test::Bytes;
using test::paletted;
using test::truecolor;

// Each expected file is an 18-byte header, then the image rows from last to first. Pixels go in as
// RGB(A) and come out as BGR(A), so red FF 00 00 FF becomes 0000FFFF.
TEST(UpsideDownWriter, WorkedExamples) {
  const fixtures::Rgba red{0xFF, 0, 0, 0xFF}, green{0, 0xFF, 0, 0xFF}, blue{0, 0, 0xFF, 0xFF};
  fixtures::SshFile noEntries = paletted(2, 1, "00 01", {}, 2);
  noEntries.paletteBlockSize = 16;
  // The rows take 2 * 3 = 6 bytes of the 8 given. The block size counts 16 bytes of block header
  // as well, hence 16 + 8.
  fixtures::SshFile padded = truecolor(4, 1, 2, "010203 040506 0909");  // two bytes more than the rows
  padded.imageBlockSize = 16 + 8;
  std::vector<test::WriterCase> cases = {
      {"8-bit, bottom row first", paletted(4, 2, "00 01 01 01 02 02 02 02", {red, green, blue}, 3),
       "00 00 02 00 00 00 00 00 00 00 00 00 04 00 02 00 20 08"
       "  FF0000FF FF0000FF FF0000FF FF0000FF  0000FFFF 00FF00FF 00FF00FF 00FF00FF"},
      {"24-bit 2 x 2", truecolor(4, 2, 2, "010203 040506 070809 0A0B0C"),
       "00 00 02 00 00 00 00 00 00 00 00 00 02 00 02 00 18 00  090807 0C0B0A 030201 060504"},
      {"32-bit pixel", truecolor(5, 1, 1, "01020304"), "00 00 02 00 00 00 00 00 00 00 00 00 01 00 01 00 20 08  03020104"},
      {"one row keeps its place", truecolor(4, 2, 1, "010203 040506"),
       "00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 18 00  030201 060504"},
      {"height 0: the header alone", truecolor(5, 3, 0, ""), "00 00 02 00 00 00 00 00 00 00 00 00 03 00 00 00 20 08"},
      {"width 0, paletted", paletted(0, 2, "", {red}, 1), "00 00 02 00 00 00 00 00 00 00 00 00 00 00 02 00 20 08"},
      {"an index beyond the declared colours is zero", paletted(2, 1, "00 05", {red, green, blue, blue, blue, blue}, 1),
       "00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 20 08  0000FFFF 00000000"},
      {"paletted without palette entries", noEntries,
       "00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 20 08  00000000 00000000"},
      {"block size beyond the rows: the rest is zero", padded,
       "00 00 02 00 00 00 00 00 00 00 00 00 01 00 02 00 18 00  060504 030201 0000"},
  };
  test::expect_output(cases, OutputMode::TruecolorUpsideDown);
  // 18 header bytes and 4 * 2 pixels of 4 bytes: the 8-bit indices have become 32-bit pixels.
  EXPECT_EQ(test::convert(fixtures::make_ssh(cases[0].file), OutputMode::TruecolorUpsideDown).size(), 50u);
}

// Images of several write pieces (the writers convert up to 1 MiB at a
// time), with bytes beyond the rows: against the pixels turned and flipped
// by hand, in both truecolor-keeping modes.
TEST(TruecolorWriters, ImagesLargerThanOneWritePieceComeOutWhole) {
  struct Size {
    std::uint32_t type;
    std::size_t bytes;
    int width, height;
  };
  // 700 * 600 * 4 = 1,680,000 and 1000 * 700 * 3 = 2,100,000 bytes, both above 1 MiB. Rows of 2800
  // and 3000 bytes do not divide 1 MiB evenly, so a piece of that size cannot end on a row's end.
  for (const Size& t : {Size{5, 4, 700, 600}, Size{4, 3, 1000, 700}}) {
    Bytes pixels(static_cast<std::size_t>(t.width) * t.height * t.bytes);
    // k * 7 alone repeats every 256 bytes, which would make rows 16 apart equal at 2800 bytes a
    // row. The slowly growing second term tells them apart, so a misplaced row shows.
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 7 + k / 4093);
    // The odd 2 bytes leave an incomplete last pixel at both pixel sizes.
    const std::size_t extra = 3 * 1000 * 1000 + 2;  // several pieces of zeros
    fixtures::SshFile file;
    file.pixelType = t.type;
    file.width = static_cast<std::uint16_t>(t.width);
    file.height = static_cast<std::uint16_t>(t.height);
    file.pixelData = pixels;
    // A filler other than zero shows whether the bytes behind the rows were converted or replaced
    // by zeros.
    file.pixelData.resize(pixels.size() + extra, 0x77);
    file.imageBlockSize = static_cast<std::uint32_t>(16 + file.pixelData.size());
    const Bytes ssh = fixtures::make_ssh(file);

    const auto tga_pixel = [&](int x, int y) {
      const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * t.width + x) * t.bytes];
      Bytes out = {p[2], p[1], p[0]};
      if (t.bytes == 4) out.push_back(p[3]);
      return out;
    };
    for (OutputMode mode : {OutputMode::AsIs, OutputMode::TruecolorUpsideDown}) {
      Bytes expected;
      for (int row = 0; row < t.height; ++row) {
        const int y = mode == OutputMode::AsIs ? row : t.height - 1 - row;
        for (int x = 0; x < t.width; ++x) {
          const Bytes p = tga_pixel(x, y);
          expected.insert(expected.end(), p.begin(), p.end());
        }
      }
      // As-is covers the bytes after the rows as whole pixels too; only
      // the last incomplete pixel's bytes are zero.
      const std::size_t wholePixels = file.pixelData.size() / t.bytes;
      // Starts at the first pixel behind the rows. Upside-down mode skips the loop, since it keeps
      // nothing of these bytes.
      for (std::size_t k = pixels.size() / t.bytes; mode == OutputMode::AsIs && k < wholePixels; ++k) {
        const Bytes p(t.bytes, 0x77);
        expected.insert(expected.end(), p.begin(), p.end());
      }
      // Adds the last 2 bytes as zeros for as-is, and all 3,000,002 for upside-down.
      expected.resize(file.pixelData.size(), 0);
      const Bytes got = test::convert(ssh, mode);
      // Must stop the test on a mismatch, because the comparison below takes its length from the
      // expected bytes alone and would read past a shorter output.
      ASSERT_EQ(got.size(), 18 + expected.size()) << t.type;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + 18)) << t.type << " " << int(mode);
    }
  }
}

}  // namespace
}  // namespace tga
