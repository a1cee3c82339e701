// The writer's row filters against a step-by-step form of their rules, the
// choice of an image's rule, and strips joined at every bit position.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <set>

#include "grimkit/fault_text.h"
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
  EXPECT_TRUE(write_png(image, options, png, fault)) << grimkit::fault_text(fault);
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

// A picture of at most 256 rows is written whole by each candidate rule:
// the default gives the smallest of their files. Noise with the rows
// repeated favours Up, a picture of vertical stripes with grain None, the
// painted picture the per-row choice.
TEST(PngRowFilters, SmallImageGetsTheSmallestCandidateFile) {
  const pf::Picture painted = pf::painted_picture(96, 200, 9);
  Bytes repeated(96 * 200 * 3), stripes(96 * 200 * 3);
  for (std::size_t k = 0; k < repeated.size(); ++k) {
    const std::size_t x = k % (96 * 3);
    repeated[k] = static_cast<std::uint8_t>((x * 2654435761u) >> 13);
    stripes[k] = static_cast<std::uint8_t>((x / 3) % 2 == 0 ? 200 + (k * 7919 % 5) : 20);
  }
  std::set<std::size_t> winners;
  for (const Bytes* pixels : {&repeated, &stripes}) {
    const PngImage image = truecolor(96, 200, PngColour::rgb, *pixels);
    std::vector<Bytes> files;
    for (PngRowFilter rule : {PngRowFilter::fewest_bits, PngRowFilter::up, PngRowFilter::none})
      files.push_back(write(image, {kPngTunedLevel, 1, rule}));
    const auto smallest = std::min_element(files.begin(), files.end(),
                                           [](const Bytes& a, const Bytes& b) { return a.size() < b.size(); });
    winners.insert(static_cast<std::size_t>(smallest - files.begin()));
    for (unsigned threads : {1u, 4u}) EXPECT_EQ(write(image, {kPngTunedLevel, threads}), *smallest);
  }
  const PngImage image = truecolor(96, 200, PngColour::rgba, painted.rgba);
  const Bytes chosen = write(image, {});
  EXPECT_LE(chosen.size(), write(image, {kPngTunedLevel, 1, PngRowFilter::fewest_bits}).size());
  EXPECT_EQ(winners.size(), 2u) << "the two pictures should favour two different rules";
}

// A taller picture is judged on samples: the file is one candidate's file,
// the same on every thread count, and reads back as the picture.
TEST(PngRowFilters, TallImageGetsOneCandidatesFileOnEveryThreadCount) {
  const pf::Picture p = pf::painted_picture(200, 700, 4, true);
  const PngImage image = truecolor(200, 700, PngColour::rgba, p.rgba);
  const Bytes chosen = write(image, {kPngTunedLevel, 1});
  const auto d = gf::decode_png(chosen);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.picture.rgba, p.rgba);
  bool isCandidate = false;
  for (PngRowFilter rule : {PngRowFilter::fewest_bits, PngRowFilter::up, PngRowFilter::none})
    isCandidate = isCandidate || write(image, {kPngTunedLevel, 1, rule}) == chosen;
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

}  // namespace
}  // namespace png
