// The PNG writer read back by the tests' own PNG reader: pixels, chunks,
// filters, strips joined into one stream, and the images it refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "png/png.h"
#include "texture_cases.h"

namespace png {
namespace {

namespace gf = grimkit::fixtures;
using gf::Bytes;
using gf::Picture;
namespace pf = pigmentor::fixtures;

Bytes rgb_of(const Picture& p) {
  Bytes rgb;
  for (std::size_t k = 0; k < p.rgba.size(); k += 4) rgb.insert(rgb.end(), &p.rgba[k], &p.rgba[k] + 3);
  return rgb;
}

PngImage truecolor(const Picture& p, PngColour colour, const Bytes& pixels) {
  PngImage image;
  image.width = static_cast<std::uint32_t>(p.width);
  image.height = static_cast<std::uint32_t>(p.height);
  image.colour = colour;
  image.pixels = pixels;
  return image;
}

Bytes write(const PngImage& image, PngOptions options = {}) {
  Bytes png;
  PngWriteFault fault;
  EXPECT_TRUE(write_png(image, options, png, fault)) << "fault " << static_cast<int>(fault.error);
  return png;
}

TEST(PngWriter, TruecolorRowsReadBackAtEverySize) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 3}, {7, 5}, {41, 23}, {300, 2}}) {
    const Picture p = pf::painted_picture(w, h, 3, true);
    const Bytes rgb = rgb_of(p);
    for (const auto& [colour, pixels] : {std::pair{PngColour::rgba, &p.rgba}, {PngColour::rgb, &rgb}}) {
      const auto d = gf::decode_png(write(truecolor(p, colour, *pixels)));
      ASSERT_TRUE(d.ok) << w << "x" << h << ": " << d.error;
      EXPECT_EQ(d.colourType, static_cast<unsigned>(colour));
      EXPECT_EQ(d.picture.rgba, colour == PngColour::rgba ? p.rgba : gf::opaque(p).rgba) << w << "x" << h;
    }
  }
}

// Indices of one colour a row; 4-bit rows of odd widths end in a half byte.
TEST(PngWriter, PalettedRowsAtBothDepthsUseFilterNone) {
  const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180};
  const Bytes alphas = {0, 0x80};
  for (unsigned depth : {4u, 8u}) {
    for (std::uint32_t width : {1u, 2u, 5u, 16u}) {
      Bytes indices;
      for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < width; ++x) indices.push_back(static_cast<std::uint8_t>((x + 2 * y) % 6));
      PngImage image;
      image.width = width;
      image.height = 3;
      image.colour = PngColour::palette;
      image.bit_depth = depth;
      image.pixels = indices;
      image.palette = palette;
      image.alphas = alphas;
      const auto d = gf::decode_png(write(image));
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.bitDepth, depth);
      EXPECT_EQ(d.paletteEntries, 6u);
      EXPECT_EQ(d.filters, std::vector<std::uint8_t>(3, 0));
      for (std::uint32_t k = 0; k < indices.size(); ++k) {
        const unsigned i = indices[k];
        const pf::Rgba expected = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2],
                                   static_cast<std::uint8_t>(i < alphas.size() ? alphas[i] : 0xFF)};
        ASSERT_EQ(d.picture.at(static_cast<int>(k % width), static_cast<int>(k / width)), expected)
            << "depth " << depth << ", width " << width << ", pixel " << k;
      }
    }
  }
}

// Rows of a painted picture, each equal to the one above: Up leaves only
// zeros, the smallest sum and the fewest bits (also beside the row before),
// and must win every row after the first. On the first row Up is None,
// which would come first; the painted row has a cheaper filter.
TEST(PngWriter, ChoosesTheCheapestRowFilter) {
  Picture p = pf::painted_picture(64, 8, 5);
  for (int y = 1; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.set(x, y, p.at(x, 0));
  for (PngRowFilter choice : {PngRowFilter::fewest_bits, PngRowFilter::smallest_sum}) {
    const auto d = gf::decode_png(write(truecolor(p, PngColour::rgba, p.rgba), {kPngTunedLevel, 1, choice}));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(std::vector<std::uint8_t>(d.filters.begin() + 1, d.filters.end()), std::vector<std::uint8_t>(7, 2));
    EXPECT_NE(d.filters[0], 0);
    EXPECT_NE(d.filters[0], 2);
  }
}

// Several strips (3 MiB of filtered rows, the strips 1 MiB): the same bytes
// for every thread count and level, one valid stream whose Adler-32 the
// reader checks.
TEST(PngWriter, StripsGiveTheSameFileForEveryThreadCount) {
  const Picture p = pf::painted_picture(1024, 768, 8, true);
  const PngImage image = truecolor(p, PngColour::rgba, p.rgba);
  for (int level : {kPngTunedLevel, 1}) {
    for (PngRowFilter choice : {PngRowFilter::fewest_bits, PngRowFilter::smallest_sum}) {
      const Bytes one = write(image, {level, 1, choice});
      const auto d = gf::decode_png(one);
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.picture.rgba, p.rgba);
      for (unsigned threads : {2u, 3u, 16u})
        EXPECT_EQ(write(image, {level, threads, choice}), one) << "level " << level << ", " << threads << " threads";
    }
  }
}

// The two bytes before the deflate data say the level as zlib itself says
// it (FLEVEL 0 for levels 0 and 1, 1 for 2 to 5, 2 for 6, 3 for 7 to 9, and
// 2 for the tuned level, zlib's default), with the check bits that make
// them a multiple of 31.
TEST(PngWriter, TheZlibHeaderGivesTheLevelAsZlibDoes) {
  const Picture p = pf::painted_picture(16, 8, 3, true);
  const PngImage image = truecolor(p, PngColour::rgba, p.rgba);
  for (int level = kPngTunedLevel; level <= 9; ++level) {
    SCOPED_TRACE(level);
    const Bytes png = write(image, {level, 1, PngRowFilter::fewest_bits});
    const std::string_view idat = "IDAT";
    const auto at = std::search(png.begin(), png.end(), idat.begin(), idat.end());
    ASSERT_LE(at + 6, png.end());
    const Bytes header(at + 4, at + 6);
    Bytes zlib_stream(compressBound(4));
    uLongf size = zlib_stream.size();
    const Bytes some = {1, 2, 3, 4};
    ASSERT_EQ(compress2(zlib_stream.data(), &size, some.data(), some.size(), level < 0 ? Z_DEFAULT_COMPRESSION : level),
              Z_OK);
    zlib_stream.resize(2);
    EXPECT_EQ(header, zlib_stream);
  }
}

PngImage image_of(std::uint32_t width, std::uint32_t height, PngColour colour, const Bytes& pixels,
                  unsigned depth = 8, const Bytes& palette = {}) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.colour = colour;
  image.pixels = pixels;
  image.bit_depth = depth;
  image.palette = palette;
  return image;
}

TEST(PngWriter, RefusesWhatIsNoPng) {
  const Bytes four(4, 0), six(6, 0), palette3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Bytes seventeen(17 * 3, 0), highIndex = {0, 3, 1, 0, 2, 1};
  struct Case {
    const char* name;
    PngImage image;
    int level;
    PngWriteFault fault;
  };
  using E = PngWriteError;
  const Case cases[] = {
      {"no width", image_of(0, 1, PngColour::rgba, four), kPngTunedLevel, {.error = E::bad_size, .width = 0, .height = 1}},
      {"too high", image_of(1, 0x80000000u, PngColour::rgba, four), 6,
       {.error = E::bad_size, .width = 1, .height = 0x80000000u}},
      {"short pixels", image_of(2, 1, PngColour::rgb, four), 6, {.error = E::wrong_pixel_bytes, .bytes = 4, .expected_bytes = 6}},
      {"index past the palette", image_of(3, 2, PngColour::palette, highIndex, 8, palette3), 6, {.error = E::index_without_entry, .index = 3}},
      {"17 entries at depth 4", image_of(3, 2, PngColour::palette, six, 4, seventeen), 6,
       {.error = E::palette_does_not_fit, .bytes = 51, .alphas = 0, .bit_depth = 4}},
      {"more alphas than entries", [&] {
         PngImage image = image_of(3, 2, PngColour::palette, six, 8, palette3);
         image.alphas = four;
         return image;
       }(),
       6, {.error = E::palette_does_not_fit, .bytes = 9, .alphas = 4, .bit_depth = 8}},
      {"depth 2", image_of(3, 2, PngColour::palette, six, 2, palette3), 6, {.error = E::bad_palette_depth, .bit_depth = 2}},
      {"level 10", image_of(1, 1, PngColour::rgba, four), 10, {.error = E::bad_level, .level = 10}},
      {"level -2", image_of(1, 1, PngColour::rgba, four), -2, {.error = E::bad_level, .level = -2}},
  };
  for (const Case& c : cases) {
    Bytes png = {1};
    PngWriteFault fault;
    EXPECT_FALSE(write_png(c.image, {c.level, 1, PngRowFilter::fewest_bits}, png, fault)) << c.name;
    // Besides its own numbers, a fault carries the image's size and depth.
    PngWriteFault expected = c.fault;
    expected.width = c.image.width;
    expected.height = c.image.height;
    expected.bit_depth = c.image.bit_depth;
    EXPECT_EQ(fault, expected) << c.name;
  }
}

}  // namespace
}  // namespace png
