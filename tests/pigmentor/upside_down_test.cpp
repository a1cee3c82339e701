// The truecolor upside-down writer.
#include <gtest/gtest.h>

#include "writer_cases.h"

namespace pigmentor {
namespace {

using test::paletted;
using test::truecolor;

TEST(UpsideDownWriter, WorkedExamples) {
  const fixtures::Rgba red{0xFF, 0, 0, 0xFF}, green{0, 0xFF, 0, 0xFF}, blue{0, 0, 0xFF, 0xFF};
  // Two colours are declared but no entries are stored.
  fixtures::SshFile noEntries = paletted(2, 1, "00 01", {}, 2);
  noEntries.paletteBlockSize = 16;
  fixtures::SshFile padded = truecolor(4, 1, 2, "010203 040506 0909");  // two bytes more than the rows
  padded.imageBlockSize = 16 + 8;
  // Each expected text is the 18-byte header followed by pixels in blue, green, red order, so
  // stored 01020304 becomes 03020104 with alpha in place. Rows swap but pixels within a row do
  // not: in the 2 x 2 case the output starts with 090807 0C0B0A, the second row. In the case of
  // the index beyond the declared colours, entry 5 is stored, yet one declared colour makes it
  // zero. The padded case expects 0000, not a copy of the extra 0909.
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
  // 18 bytes of header and 4 x 2 pixels of 4 bytes make 50, so nothing follows the pixels.
  EXPECT_EQ(test::convert(fixtures::make_ssh(cases[0].file), OutputMode::TruecolorUpsideDown).size(), 50u);
}

}  // namespace
}  // namespace pigmentor
