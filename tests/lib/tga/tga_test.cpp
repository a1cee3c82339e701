// The TGA header, the colour maps, the as-is writer, and the header values
// and pictures of every mode for every pixel type.
#include <gtest/gtest.h>

#include "tga/tga.h"
#include "tga/byte_sink.h"
#include "tga_decode.h"
#include "tga_test_util.h"

namespace tga {
namespace {

using fixtures::Picture;
using fixtures::Rgba;
using fixtures::SshFile;
using test::Bytes;
using test::concat;
using test::hex;

// A 4 x 2 8-bit texture with the rows 0 1 1 1 / 2 2 2 2 and four opaque
// palette entries (as in the worked examples of the writers).
SshFile four_by_two_8bit(std::uint16_t colours, std::uint8_t alpha3 = 0xFF) {
  SshFile f;
  f.pixelType = 2;
  f.width = 4;
  f.height = 2;
  f.pixelData = hex("00 01 01 01 02 02 02 02");
  f.paletteEntries = {{0xFF, 0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00, 0xFF}, {0x00, 0x00, 0xFF, 0xFF},
                      {0x10, 0x20, 0x30, alpha3}};
  // The declared count is set apart from the four entries stored above: with 0 the entries stay in
  // place, but the header written has a map of length 0.
  f.paletteColours = colours;
  return f;
}

TEST(TgaHeader, WritesTheFieldsInTableOrderLowByteFirst) {
  TgaWorkArea work;
  work.header.idLength = 9;  // stale values that fill_tga_header must reset
  work.header.xOrigin = 0x1234;
  work.header.yOrigin = 0x5678;
  work.header.colorMapFirst = 7;
  TgaHeaderValues values;
  values.colorMapType = 0x101;  // only the low byte counts
  values.imageType = 9;
  values.colorMapLength = 0x0203;
  values.colorMapEntrySize = 32;
  values.width = 0x0405;
  values.height = 0x0607;
  values.pixelDepth = 8;
  values.imageDescriptor = 0x28;
  fill_tga_header(work, values);
  CollectingSink sink;
  write_tga_header(sink, work.header);
  // Words go low byte first: 0x0203 becomes 03 02 and 0x0405 becomes 05 04. The zeros for the ID
  // length, the first map entry and the origin show that the stale values are gone.
  EXPECT_EQ(test::to_hex(sink.bytes()), "00 01 09 00 00 03 02 20 00 00 00 00 05 04 07 06 08 28");
}

TEST(TgaColourMaps, SwapRedAndBlueAndKeepLaterEntries) {
  TgaWorkArea work;
  // Marker values behind the two entries to be built, to show whether a call writes past its
  // count.
  work.bgrMap[2] = {7, 7, 7};
  work.bgraMap[2] = {7, 7, 7, 7};
  std::array<PaletteEntry, kPaletteSlots> palette{};
  palette[0] = {0xFF, 0x00, 0x00, 0xFF};
  palette[1] = {0x01, 0x02, 0x03, 0x80};
  palette[2] = {0x55, 0x55, 0x55, 0x55};
  // Entry 1 goes from 01 02 03 80 to 03 02 01 in the BGR map, which has no alpha, and to 03 02 01
  // 80 in the other.
  build_bgr_map(work, palette, 2);
  build_bgra_map(work, palette, 2);
  EXPECT_EQ(work.bgrMap[0], (BgrEntry{0x00, 0x00, 0xFF}));
  EXPECT_EQ(work.bgrMap[1], (BgrEntry{0x03, 0x02, 0x01}));
  EXPECT_EQ(work.bgraMap[0], (BgraEntry{0x00, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(work.bgraMap[1], (BgraEntry{0x03, 0x02, 0x01, 0x80}));
  EXPECT_EQ(work.bgrMap[2], (BgrEntry{7, 7, 7})) << "entries from the count on stay";
  EXPECT_EQ(work.bgraMap[2], (BgraEntry{7, 7, 7, 7}));
  // Counts above the table are held to its 256 entries.
  build_bgra_map(work, palette, 0xFFFF);
  EXPECT_EQ(work.bgraMap[2], (BgraEntry{0x55, 0x55, 0x55, 0x55}));
}

TEST(AsIsWriter, WorkedExamples) {
  struct Case {
    const char* what;
    SshFile file;
    Bytes expected;
  };
  SshFile truecolor24;
  truecolor24.pixelType = 4;
  truecolor24.width = 2;
  truecolor24.height = 1;
  truecolor24.pixelData = hex("01 02 03 0A 0B 0C");
  SshFile truecolor32 = truecolor24;
  truecolor32.pixelType = 5;
  truecolor32.pixelData = hex("01 02 03 FF 0A 0B 0C 00");
  SshFile ragged24 = truecolor24;  // a block size that is no whole number of pixels
  // The 8 pixel bytes are two whole pixels and two bytes more; the output keeps the length of 8
  // but has zeros in place of 77 88. The 16 in the block size is not pixel data.
  ragged24.pixelData = hex("01 02 03 0A 0B 0C 77 88");
  ragged24.imageBlockSize = 16 + 8;
  // This mode leaves the indices as stored and the map at 32 bits: the unused entry 3 stays, and a
  // fully opaque palette still gets descriptor 28, unlike in Shrink mode. With no colours
  // declared, the map type stays 1 with a length of 0 and the indices follow the header directly.
  const Case cases[] = {
      {"8-bit 4 x 2, 4 colours", four_by_two_8bit(4),
       concat({hex("00 01 01 00 00 04 00 20 00 00 00 00 04 00 02 00 08 28"),
               hex("00 00 FF FF  00 FF 00 FF  FF 00 00 FF  30 20 10 FF"), hex("00 01 01 01 02 02 02 02")})},
      {"8-bit with no colours declared", four_by_two_8bit(0),
       concat({hex("00 01 01 00 00 00 00 20 00 00 00 00 04 00 02 00 08 28"), hex("00 01 01 01 02 02 02 02")})},
      {"24-bit", truecolor24, concat({hex("00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 18 20"), hex("03 02 01 0C 0B 0A")})},
      {"32-bit", truecolor32,
       concat({hex("00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 20 28"), hex("03 02 01 FF 0C 0B 0A 00")})},
      {"24-bit, two bytes beyond the last pixel", ragged24,
       concat({hex("00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 18 20"), hex("03 02 01 0C 0B 0A 00 00")})},
  };
  for (const auto& c : cases) {
    const Bytes out = test::convert(fixtures::make_ssh(c.file), OutputMode::AsIs);
    EXPECT_EQ(test::to_hex(out), test::to_hex(c.expected)) << c.what;
  }
  // 18 header bytes, 4 x 4 map bytes and 8 indices.
  EXPECT_EQ(test::convert(fixtures::make_ssh(four_by_two_8bit(4)), OutputMode::AsIs).size(), 42u);
}

TEST(AsIsWriter, TruecolorGetsNoColourMapWhateverThePaletteFieldHolds) {
  // A truecolor texture followed by bytes that would be a palette header.
  SshFile f;
  f.pixelType = 5;
  f.width = 1;
  f.height = 1;
  f.pixelData = hex("01 02 03 04");
  f.trailer = hex("00 11 00 00  00 00 00 00  10 00 00 00  00 00 00 00");
  const Bytes out = test::convert(fixtures::make_ssh(f), OutputMode::AsIs);
  // 18 header bytes and one pixel of four: map type, map length and entry size are all 0, so
  // nothing of the trailer got in.
  EXPECT_EQ(test::to_hex(out), "00 00 02 00 00 00 00 00 00 00 00 00 01 00 01 00 20 28 03 02 01 04");
}

TEST(AllModes, SecondImageOfARunCarriesNothingOfTheFirst) {
  // The same 2 x 1 24-bit image, alone and after a paletted one, in each mode.
  SshFile small;
  small.pixelType = 4;
  small.width = 2;
  small.height = 1;
  // The two pixels are equal, so in Shrink mode a run packet of 4 bytes beats 6 plain ones and
  // run-length output is covered as well.
  small.pixelData = hex("01 02 03 01 02 03");
  // Paletted and larger than the second image, so a colour map or a size left over from it would
  // change the second output.
  const Bytes big = fixtures::make_ssh(fixtures::ssh_8bit(fixtures::f_picture(12, 10)));
  for (OutputMode mode : {OutputMode::Shrink, OutputMode::AsIs, OutputMode::TruecolorUpsideDown}) {
    TgaWorkArea work;
    test::convert(big, mode, work);
    EXPECT_EQ(test::convert(fixtures::make_ssh(small), mode, work), test::convert(fixtures::make_ssh(small), mode))
        << "mode " << static_cast<int>(mode);
  }
}

// Opaque and translucent variants of the F picture, and a picture that no
// run-length packet makes smaller (neighbours always differ).
Picture translucent_f() { return fixtures::f_picture(12, 10, {0xFF, 0, 0, 0xFF}, {0, 0, 0xFF, 0x80}); }
Picture checker(int w, int h, int colours) {
  Picture p{w, h, Bytes(static_cast<std::size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With 16 colours a step to the right changes the number by 7 and a step down by 3, modulo
      // 16, so neighbours never match; in the widths used here, 12 and 9, the last pixel of a row
      // also differs from the first of the next. Values run from 0 to 240; more than 16 colours
      // would overflow the byte and repeat.
      const auto v = static_cast<std::uint8_t>((x * 7 + y * 3) % colours * 16);
      p.set(x, y, {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2), 0xFF});
    }
  return p;
}

TEST(AllModes, HeaderValuesOfEveryModeAndPixelType) {
  const Picture f = fixtures::f_picture(12, 10);
  const Picture fa = translucent_f();
  const Picture noisy = checker(12, 10, 16);
  struct Row {
    const char* what;
    OutputMode mode;
    SshFile file;
    Bytes header;
  };
  using test::tga_header;
  const auto S = OutputMode::Shrink, A = OutputMode::AsIs, T = OutputMode::TruecolorUpsideDown;
  // Run-length encoding adds 8 to the image type (1 to 9, 2 to 10), 0x20 in the descriptor means
  // top row first, and its low 8 stands for eight alpha bits. Shrink goes down to 24 bits when
  // everything is opaque; the upside-down mode leaves 0x20 clear and writes paletted input as
  // 32-bit truecolor without a map. The map length is 2 for the F picture and 16 for the checker.
  const Row rows[] = {
      {"as-is 4-bit", A, fixtures::ssh_4bit(f), tga_header(1, 1, 2, 32, 12, 10, 8, 0x28)},
      {"as-is 8-bit", A, fixtures::ssh_8bit(f), tga_header(1, 1, 2, 32, 12, 10, 8, 0x28)},
      {"as-is 24-bit", A, fixtures::ssh_24bit(f), tga_header(0, 2, 0, 0, 12, 10, 24, 0x20)},
      {"as-is 32-bit", A, fixtures::ssh_32bit(f), tga_header(0, 2, 0, 0, 12, 10, 32, 0x28)},
      {"shrink 4-bit opaque, encoded", S, fixtures::ssh_4bit(f), tga_header(1, 9, 2, 24, 12, 10, 8, 0x20)},
      {"shrink 8-bit opaque, encoded", S, fixtures::ssh_8bit(f), tga_header(1, 9, 2, 24, 12, 10, 8, 0x20)},
      {"shrink 8-bit opaque, plain", S, fixtures::ssh_8bit(noisy), tga_header(1, 1, 16, 24, 12, 10, 8, 0x20)},
      {"shrink 4-bit translucent", S, fixtures::ssh_4bit(fa), tga_header(1, 9, 2, 32, 12, 10, 8, 0x28)},
      {"shrink 8-bit translucent", S, fixtures::ssh_8bit(fa), tga_header(1, 9, 2, 32, 12, 10, 8, 0x28)},
      {"shrink 24-bit, encoded", S, fixtures::ssh_24bit(f), tga_header(0, 10, 0, 0, 12, 10, 24, 0x20)},
      {"shrink 24-bit, plain", S, fixtures::ssh_24bit(noisy), tga_header(0, 2, 0, 0, 12, 10, 24, 0x20)},
      {"shrink 32-bit opaque, encoded", S, fixtures::ssh_32bit(f), tga_header(0, 10, 0, 0, 12, 10, 24, 0x20)},
      {"shrink 32-bit opaque, plain", S, fixtures::ssh_32bit(noisy), tga_header(0, 2, 0, 0, 12, 10, 24, 0x20)},
      {"shrink 32-bit translucent, encoded", S, fixtures::ssh_32bit(fa), tga_header(0, 10, 0, 0, 12, 10, 32, 0x28)},
      {"upside-down 4-bit", T, fixtures::ssh_4bit(f), tga_header(0, 2, 0, 0, 12, 10, 32, 0x08)},
      {"upside-down 8-bit", T, fixtures::ssh_8bit(f), tga_header(0, 2, 0, 0, 12, 10, 32, 0x08)},
      {"upside-down 24-bit", T, fixtures::ssh_24bit(f), tga_header(0, 2, 0, 0, 12, 10, 24, 0x00)},
      {"upside-down 32-bit", T, fixtures::ssh_32bit(f), tga_header(0, 2, 0, 0, 12, 10, 32, 0x08)},
  };
  for (const auto& row : rows) {
    const Bytes out = test::convert(fixtures::make_ssh(row.file), row.mode);
    // Guards the slice below, which would run past the end of a shorter output.
    ASSERT_GE(out.size(), 18u) << row.what;
    EXPECT_EQ(test::to_hex(Bytes(out.begin(), out.begin() + 18)), test::to_hex(row.header)) << row.what;
  }
}

// Each picture goes through four source types and three modes, 48 conversions in all, and each is
// decoded back to pixels. This checks row order, palette and packets together, where the header
// test sees just 18 bytes.
TEST(AllModes, EveryModeShowsThePictureUpright) {
  // F pictures, odd sizes (a spare 4-bit nibble), a translucent one.
  const Picture pictures[] = {fixtures::f_picture(6, 5), fixtures::f_picture(13, 7), translucent_f(), checker(9, 3, 16)};
  for (const Picture& picture : pictures) {
    struct Source {
      const char* type;
      SshFile file;
      Picture shows;
    };
    // A 24-bit source has no alpha, so its output must decode with FF throughout; the other types
    // must give the alpha back unchanged.
    Picture opaque = picture;
    for (std::size_t k = 3; k < opaque.rgba.size(); k += 4) opaque.rgba[k] = 0xFF;
    // The checker uses 16 colours, the most that 4-bit indices can name, so a picture with more
    // would not fit this list.
    const Source sources[] = {{"4-bit", fixtures::ssh_4bit(picture), picture},
                              {"8-bit", fixtures::ssh_8bit(picture), picture},
                              {"24-bit", fixtures::ssh_24bit(picture), opaque},
                              {"32-bit", fixtures::ssh_32bit(picture), picture}};
    for (const auto& source : sources) {
      for (OutputMode mode : {OutputMode::Shrink, OutputMode::AsIs, OutputMode::TruecolorUpsideDown}) {
        const auto decoded = fixtures::decode_tga(test::convert(fixtures::make_ssh(source.file), mode));
        const std::string what = std::string(source.type) + " " + std::to_string(picture.width) + "x" +
                                 std::to_string(picture.height) + " mode " + std::to_string(static_cast<int>(mode));
        ASSERT_TRUE(decoded.ok) << what << ": " << decoded.error;
        // The pixels alone would not reveal surplus bytes after the image data.
        EXPECT_EQ(decoded.trailingBytes, 0u) << what;
        EXPECT_EQ(decoded.picture.rgba, source.shows.rgba) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tga
