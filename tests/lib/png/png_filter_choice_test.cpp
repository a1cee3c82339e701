// The writer's row filters against a step-by-step form of their rules, the
// choice of an image's rule, and strips joined at every bit position.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <set>

#include "png/png.h"
#include "texture_cases.h"

namespace png {
namespace {

namespace gf = grimkit::fixtures;
using gf::Bytes;
namespace pf = pigmentor::fixtures;

// ---- The rules, one byte at a time -------------------------------------

std::uint64_t slow_log2(std::uint64_t x) {
  const unsigned whole = static_cast<unsigned>(std::bit_width(x)) - 1;
  long double fraction = static_cast<long double>(x) / static_cast<long double>(std::uint64_t{1} << whole);
  std::uint64_t result = std::uint64_t{whole} << 16;
  // Bit by bit: squaring the mantissa doubles its logarithm. The mantissa
  // is cut to 30 fraction bits at every step, as in fixed point.
  auto cut = [](long double m) { return std::floor(m * (1 << 30)) / (1 << 30); };
  fraction = cut(fraction);
  for (int bit = 15; bit >= 0; --bit) {
    fraction = cut(fraction * fraction);
    if (fraction >= 2) {
      fraction = cut(fraction / 2);
      result |= std::uint64_t{1} << bit;
    }
  }
  return result;
}

std::uint8_t predict(int filter, int a, int b, int c) {
  switch (filter) {
    case 1: return static_cast<std::uint8_t>(a);
    case 2: return static_cast<std::uint8_t>(b);
    case 3: return static_cast<std::uint8_t>((a + b) / 2);
    case 4: {
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
    }
  }
  return 0;
}

// The filter each row gets: the lowest cost, the first of equals; the
// fewest-bits cost counts the row before in the same piece of 64 rows twice.
std::vector<std::uint8_t> expected_filters(const Bytes& pixels, std::size_t width, std::size_t height,
                                           std::size_t bpp, PngRowFilter rule) {
  const std::size_t n = width * bpp;
  std::vector<std::uint8_t> filters;
  Bytes previous;
  for (std::size_t y = 0; y < height; ++y) {
    if (y % 64 == 0) previous.clear();
    std::uint64_t best = 0;
    Bytes bestRow;
    for (int f = 0; f < 5; ++f) {
      Bytes out(n);
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? pixels[y * n + i - bpp] : 0;
        const int b = y > 0 ? pixels[(y - 1) * n + i] : 0;
        const int c = i >= bpp && y > 0 ? pixels[(y - 1) * n + i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(pixels[y * n + i] - predict(f, a, b, c));
        sum += out[i] < 128 ? out[i] : 256 - out[i];
      }
      std::uint64_t cost = sum;
      if (rule == PngRowFilter::fewest_bits) {
        std::uint64_t own[256] = {}, joint[256] = {};
        for (std::uint8_t v : out) ++own[v], ++joint[v];
        for (std::uint8_t v : previous) joint[v] += 2;
        cost = n * slow_log2(n + 2 * previous.size());
        for (int v = 0; v < 256; ++v)
          if (own[v] != 0) cost -= own[v] * slow_log2(joint[v]);
      }
      if (f == 0 || cost < best) {
        best = cost;
        bestRow = out;
        if (filters.size() == y) filters.push_back(0);
        filters[y] = static_cast<std::uint8_t>(f);
      }
    }
    previous = bestRow;
  }
  return filters;
}

PngImage truecolor(std::uint32_t width, std::uint32_t height, PngColour colour, const Bytes& pixels) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.colour = colour;
  image.pixels = pixels;
  return image;
}

Bytes write(const PngImage& image, PngOptions options) {
  Bytes png;
  PngWriteFault fault;
  EXPECT_TRUE(write_png(image, options, png, fault)) << "fault " << static_cast<int>(fault.error);
  return png;
}

Bytes rgb_of(const Bytes& rgba) {
  Bytes rgb;
  for (std::size_t k = 0; k < rgba.size(); k += 4) rgb.insert(rgb.end(), &rgba[k], &rgba[k] + 3);
  return rgb;
}

// Painted pictures (gradients, flat shapes, a band of noise) of widths from
// one pixel up and heights across pieces of 64 rows, both rules, both
// truecolor types: every row's filter is the step-by-step rule's.
TEST(PngRowFilters, EveryRowGetsTheFilterOfTheStepByStepRule) {
  std::set<std::uint8_t> seen;
  for (auto [w, h, seed] : {std::tuple{1, 3, 1u}, {2, 5, 2u}, {7, 70, 3u}, {41, 130, 4u}, {300, 66, 5u}}) {
    const pf::Picture p = pf::painted_picture(w, h, seed, true);
    const Bytes rgb = rgb_of(p.rgba);
    for (const auto& [colour, pixels] : {std::pair{PngColour::rgba, &p.rgba}, {PngColour::rgb, &rgb}}) {
      const std::size_t bpp = colour == PngColour::rgba ? 4 : 3;
      for (PngRowFilter rule : {PngRowFilter::fewest_bits, PngRowFilter::smallest_sum}) {
        const auto d = gf::decode_png(write(truecolor(w, h, colour, *pixels), {kPngTunedLevel, 1, rule}));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.filters, expected_filters(*pixels, w, h, bpp, rule))
            << w << "x" << h << ", " << bpp << " bytes a pixel, rule " << static_cast<int>(rule);
        seen.insert(d.filters.begin(), d.filters.end());
      }
    }
  }
  EXPECT_EQ(seen.size(), 5u) << "the pictures should call for every filter";
}

// The IDAT data of a PNG file: the zlib stream.
Bytes zlib_stream(const Bytes& png) {
  Bytes stream;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT"))
      stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    at += 12 + length;
  }
  return stream;
}

// The default's choice on pictures that each call for one rule and coder,
// small (one sample: the whole picture, or its middle 64 rows) and tall
// (four samples): noise repeated on every row is Up after the first row
// (on 40 rows, None finds the same repeats); a painted picture
// gets the fewest-bits rule's filters, with libdeflate (the zlib header's
// level class 2, libdeflate's level 6); grain (random values from a range of
// 40), Huffman codes alone (level class 0). The same bytes on every thread count, read back.
TEST(PngRowFilters, EachPictureGetsTheRuleAndCoderItCallsFor) {
  for (std::uint32_t height : {40u, 200u, 700u}) {
    const std::uint32_t width = 96;
    const pf::Picture painted = pf::painted_picture(static_cast<int>(width), static_cast<int>(height), 9);
    const Bytes paintedRgb = rgb_of(painted.rgba);
    Bytes repeated(width * height * 3), noise(width * height * 3);
    std::uint32_t h = 7;
    for (std::size_t k = 0; k < repeated.size(); ++k) {
      std::uint32_t column = static_cast<std::uint32_t>(k % (width * 3)) * 2654435761u;
      column ^= column >> 15;
      repeated[k] = static_cast<std::uint8_t>((column * 0x2C1B3C6Du) >> 24);
      h = h * 1103515245u + 12345u;
      noise[k] = static_cast<std::uint8_t>(100 + (h >> 16) % 40);  // grain, not a stored block's noise
    }
    const PngImage up = truecolor(width, height, PngColour::rgb, repeated);
    const PngImage paint = truecolor(width, height, PngColour::rgb, paintedRgb);
    const PngImage random = truecolor(width, height, PngColour::rgb, noise);
    struct Case {
      const char* name;
      const PngImage& image;
      std::uint8_t levelClass;  // the zlib header's second byte
    };
    for (const Case& c : {Case{"repeated noise", up, 0x9C}, Case{"painted", paint, 0x9C}, Case{"noise", random, 0x01}}) {
      const Bytes file = write(c.image, {});
      const auto d = gf::decode_png(file);
      ASSERT_TRUE(d.ok) << c.name << ": " << d.error;
      EXPECT_EQ(d.picture.rgba, gf::decode_png(write(c.image, {kPngTunedLevel, 1, PngRowFilter::none})).picture.rgba);
      // (On 40 rows of grain, 11 KiB, libdeflate's stream is the smaller: the
      // sample is the whole picture, so either coder may be right there.)
      if (height > 64 || &c.image != &random) {
        EXPECT_EQ(zlib_stream(file).at(1), c.levelClass) << c.name << ", " << height << " rows";
      }
      for (unsigned threads : {3u, 16u}) EXPECT_EQ(write(c.image, {kPngTunedLevel, threads}), file) << c.name;
      if (&c.image == &up && height > 64) {
        // Up, or the per-row rule that finds Up on every row after the first.
        EXPECT_EQ(std::vector<std::uint8_t>(d.filters.begin() + 1, d.filters.end()),
                  std::vector<std::uint8_t>(height - 1, 2)) << height << " rows";
      }
      if (&c.image == &paint) {
        const auto rowRule = gf::decode_png(write(c.image, {kPngTunedLevel, 1, PngRowFilter::fewest_bits}));
        EXPECT_EQ(d.filters, rowRule.filters) << height << " rows";
      }
    }
  }
}

// A taller picture is judged on samples: its filters are one candidate
// rule's, the file the same on every thread count, and it reads back.
TEST(PngRowFilters, TallImageGetsOneCandidatesFiltersOnEveryThreadCount) {
  const pf::Picture p = pf::painted_picture(200, 700, 4, true);
  const PngImage image = truecolor(200, 700, PngColour::rgba, p.rgba);
  const Bytes chosen = write(image, {kPngTunedLevel, 1});
  const auto d = gf::decode_png(chosen);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.picture.rgba, p.rgba);
  bool isCandidate = false;
  for (PngRowFilter rule : {PngRowFilter::fewest_bits, PngRowFilter::up, PngRowFilter::none})
    isCandidate = isCandidate || gf::decode_png(write(image, {kPngTunedLevel, 1, rule})).filters == d.filters;
  EXPECT_TRUE(isCandidate);
  for (unsigned threads : {2u, 5u, 16u}) EXPECT_EQ(write(image, {kPngTunedLevel, threads}), chosen) << threads;
}

// Paletted pictures of two and three strips, of contents from a few values
// in runs to many at random, so that each strip's last block ends at many
// bit positions: each joined stream reads back (its Adler-32 checked), the
// same for every thread count.
TEST(PngStrips, JoinedStripsReadBackForManyContents) {
  const Bytes palette = [] {
    Bytes p;
    for (int k = 0; k < 256; ++k) p.insert(p.end(), {static_cast<std::uint8_t>(k), 0, static_cast<std::uint8_t>(255 - k)});
    return p;
  }();
  for (std::uint32_t seed = 0; seed < 8; ++seed) {
    const std::uint32_t width = 1024, height = 1025 + seed * 140;
    Bytes indices(std::size_t{width} * height);
    std::uint32_t h = seed * 2654435761u + 1;
    for (std::size_t k = 0; k < indices.size(); ++k) {
      // Runs of a few values, more random towards the seed's end.
      if (k % (3 + seed % 5) == 0) h = h * 1103515245u + 12345u;
      indices[k] = static_cast<std::uint8_t>((h >> 16) % (4 + seed * 32));
    }
    PngImage image;
    image.width = width;
    image.height = height;
    image.colour = PngColour::palette;
    image.pixels = indices;
    image.palette = palette;
    for (int level : {kPngTunedLevel, 0, 1}) {
      const Bytes one = write(image, {level, 1});
      const auto d = gf::decode_png(one);
      ASSERT_TRUE(d.ok) << "seed " << seed << ", level " << level << ": " << d.error;
      for (std::size_t k = 0; k < indices.size(); k += 4099)
        ASSERT_EQ(d.picture.rgba[4 * k], indices[k]) << "seed " << seed << ", pixel " << k;
      if (level == kPngTunedLevel) {
        EXPECT_EQ(write(image, {level, 3}), one) << "seed " << seed;
      }
    }
  }
}

// Grain (random values from a range of 40) of three strips takes Huffman
// codes alone (the zlib
// header's level class 0): strips joined by their sync flushes read back,
// the same for every thread count.
TEST(PngStrips, HuffmanStripsReadBack) {
  Bytes noise(700 * 1000 * 4);
  std::uint32_t h = 3;
  for (std::uint8_t& b : noise) {
    h = h * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(100 + (h >> 16) % 40);
  }
  const PngImage image = truecolor(700, 1000, PngColour::rgba, noise);
  const Bytes one = write(image, {});
  EXPECT_EQ(zlib_stream(one).at(1), 0x01);
  const auto d = gf::decode_png(one);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.picture.rgba, noise);
  EXPECT_EQ(write(image, {kPngTunedLevel, 4}), one);
}

}  // namespace
}  // namespace png
