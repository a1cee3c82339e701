// The run-length encoders and the used-colour compaction: the packet
// examples as table rows, and the encoders against a plain step-by-step
// form of the packet rules on many random and structured inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tga/rle.h"
#include "rle_reference.h"
#include "tga_test_util.h"

namespace tga {
namespace {

using test::Bytes;
using test::hex;
using test::to_hex;
using fixtures::Reference;
using fixtures::reference_encode;

struct Encoded {
  std::uint32_t result;
  Bytes packets;  // the result's bytes of the output buffer
};

// The pixel encoder on values already in TGA order: given the same pixels
// in SSH order, it writes them into its packets in TGA order again.
std::uint32_t encode_tga_values(std::span<std::uint8_t> out, const Bytes& pixels, std::size_t valueSize) {
  return rle_encode_in_tga_order(out, fixtures::exchange_red_blue(pixels, valueSize), valueSize, valueSize,
                                 pixels.size());
}

Encoded encode_pixels(const Bytes& pixels, std::size_t valueSize) {
  Bytes out(2 * pixels.size() + 1, 0xCD);
  const std::uint32_t r = encode_tga_values(out, pixels, valueSize);
  return {r, r == NotSmaller ? Bytes{} : Bytes(out.begin(), out.begin() + r)};
}

struct IndexEncoded {
  std::uint32_t result;
  Bytes packets;
  Bytes indicesAfter;
  std::uint16_t colours;
};

IndexEncoded encode_indices(Bytes indices, TgaWorkArea& work, unsigned entrySize = 24, std::uint16_t colourCount = 256) {
  Bytes out(2 * indices.size() + 1, 0xCD);
  std::uint16_t colours = 0xBEEF;
  const std::uint32_t r = rle_encode_indices(out, indices, entrySize, colours, work, colourCount);
  return {r, r == NotSmaller ? Bytes{} : Bytes(out.begin(), out.begin() + r), indices, colours};
}

TEST(RleIndices, PacketExamples) {
  struct Case {
    const char* what;
    Bytes indices;
    std::string packets;  // empty: NotSmaller
    std::string after;    // the indices after the call
    std::uint16_t colours;
  };
  const Bytes three300(300, 3);
  Bytes alternating;
  for (int k = 0; k < 300; ++k) alternating.push_back(k % 2 == 0 ? 9 : 4);
  Bytes pairThen300 = {1, 2};
  pairThen300.insert(pairThen300.end(), 300, 3);
  // 130 alternating indices, then 400 equal: a raw packet of 128, one of
  // 2 (the last two alternating), then runs of 128, 128, 128 and 16.
  Bytes rawThenRun;
  for (int k = 0; k < 130; ++k) rawThenRun.push_back(k % 2 == 0 ? 9 : 4);
  rawThenRun.insert(rawThenRun.end(), 400, 6);
  std::string rawThenRunPackets = "7F";
  for (int k = 0; k < 128; ++k) rawThenRunPackets += k % 2 == 0 ? " 02" : " 00";
  rawThenRunPackets += " 01 02 00 FF 01 FF 01 FF 01 8F 01";
  const Case cases[] = {
      {"one colour", {4, 4, 4, 4}, "83 00", "04 04 04 04", 1},
      {"a pair stays raw", {1, 2, 3, 3, 4, 4, 4, 4, 4}, "03 00 01 02 02 84 03", "01 02 03 03 04 04 04 04 04", 4},
      {"three equal end the raw packet", {1, 2, 3, 3, 3, 3, 3, 3}, "01 00 01 85 02", "01 02 03 03 03 03 03 03", 3},
      {"last index alone", {5, 7}, "", "00 01", 2},
      {"run of two is not smaller", {7, 7}, "", "00 00", 1},
      {"300 equal", three300, "FF 00 FF 00 AB 00", to_hex(three300), 1},
      {"carried pair counts in the run", pairThen300, "01 00 01 FF 02 FF 02 AB 02", to_hex(pairThen300), 3},
      {"raw packets hold 128 indices", rawThenRun, rawThenRunPackets, to_hex(rawThenRun), 3},
      {"empty", {}, "", "", 0},
  };
  for (const auto& c : cases) {
    TgaWorkArea work;
    const auto e = encode_indices(c.indices, work);
    EXPECT_EQ(to_hex(e.packets), c.packets) << c.what;
    EXPECT_EQ(e.result, c.packets.empty() ? NotSmaller : hex(c.packets).size()) << c.what;
    EXPECT_EQ(to_hex(e.indicesAfter), c.after) << c.what;
    EXPECT_EQ(e.colours, c.colours) << c.what;
  }
  // 300 alternating indices: raw packets of 128, 128 and 44, 303 bytes.
  TgaWorkArea work;
  const Bytes remapped = [&] {
    Bytes r;
    for (std::uint8_t v : alternating) r.push_back(v == 4 ? 0 : 1);
    return r;
  }();
  EXPECT_EQ(encode_indices(alternating, work).result, NotSmaller);
  const Reference ref = reference_encode(alternating, 1, true, std::array<std::uint8_t, 256>{}.data());
  EXPECT_EQ(ref.out.size(), 303u);
  EXPECT_EQ(ref.out[0], 0x7F);
  EXPECT_EQ(ref.out[129], 0x7F);
  EXPECT_EQ(ref.out[258], 0x2B);
  EXPECT_EQ(encode_indices(alternating, work).indicesAfter, remapped);
}

TEST(RlePixels, PacketExamples) {
  const Bytes P = hex("01 02 03 04"), Q = hex("11 12 13 14"), R = hex("21 22 23 24"), S = hex("31 32 33 34");
  struct Case {
    const char* what;
    std::vector<Bytes> pixels;
    std::vector<Bytes> packets;
  };
  const Bytes r00 = hex("00"), run4 = hex("83");
  const Case cases[] = {
      {"P Q Q R", {P, Q, Q, R}, {r00, P, hex("81"), Q, r00, R}},
      {"P Q R R R R", {P, Q, R, R, R, R}, {hex("01"), P, Q, run4, R}},
      {"last pixel alone", {P, Q, Q, Q, Q, R, S}, {r00, P, run4, Q, r00, R, r00, S}},
      {"all different", {P, Q, R, S}, {hex("03"), P, Q, R, S}},
      {"four equal", {P, P, P, P}, {run4, P}},
  };
  for (std::size_t size : {3u, 4u}) {
    const auto cut = [size](const Bytes& v) { return Bytes(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(size)); };
    for (const auto& c : cases) {
      Bytes input, packets;
      for (const Bytes& p : c.pixels) input = test::concat({input, cut(p)});
      for (const Bytes& p : c.packets) packets = test::concat({packets, p.size() == 1 ? p : cut(p)});
      // Equal length counts as not smaller: P Q Q R and P Q R S with 3-byte pixels.
      const bool smaller = packets.size() < input.size();
      EXPECT_EQ(to_hex(reference_encode(input, size, false, nullptr).out), to_hex(packets)) << size << "-byte " << c.what;
      const auto e = encode_pixels(input, size);
      EXPECT_EQ(e.result, smaller ? packets.size() : NotSmaller) << size << "-byte " << c.what;
      if (smaller) {
        EXPECT_EQ(to_hex(e.packets), to_hex(packets)) << size << "-byte " << c.what;
      }
    }
  }
  EXPECT_EQ(encode_pixels(test::concat({P, Q, Q, R}), 4).result, 15u);
  EXPECT_EQ(encode_pixels(hex("01 02 03 11 12 13 11 12 13 21 22 23"), 3).result, NotSmaller);
  EXPECT_EQ(encode_pixels({}, 3).result, NotSmaller);
  EXPECT_EQ(encode_pixels(hex("01 02 03"), 4).result, NotSmaller);
  // Bytes after the last whole pixel count in the length but are not encoded.
  const auto ragged = encode_pixels(test::concat({test::repeat(hex("01 02 03"), 4), hex("09 09")}), 3);
  EXPECT_EQ(to_hex(ragged.packets), "83 01 02 03");
  EXPECT_EQ(encode_pixels(hex("01 02"), 3).result, NotSmaller);
}

TEST(RleEncoders, MatchTheStepByStepRulesOnManyInputs) {
  std::mt19937 random(12345);
  // Runs of every length around the packet limits, random alphabets of a
  // few values (many short runs and pairs), and plain noise.
  std::vector<Bytes> valueStreams;  // each byte picks a value
  for (int runLength : {1, 2, 3, 4, 126, 127, 128, 129, 130, 255, 256, 257}) {
    Bytes s;
    for (int k = 0; k < 5; ++k) s.insert(s.end(), runLength, static_cast<std::uint8_t>(k % 3));
    valueStreams.push_back(s);
  }
  // Raw stretches of every length around 128 that end at the last value.
  for (int length = 125; length <= 260; ++length) {
    Bytes s;
    for (int k = 0; k < length; ++k) s.push_back(static_cast<std::uint8_t>(k % 2));
    valueStreams.push_back(s);
    s.insert(s.begin(), 3, 2);  // after a run
    valueStreams.push_back(s);
    s.insert(s.end(), 400, 3);  // and before a long run, so that the packets are compared
    valueStreams.push_back(s);
  }
  for (int trial = 0; trial < 300; ++trial) {
    const int alphabet = 1 + trial % 6;
    const std::size_t length = random() % 700;
    Bytes s;
    while (s.size() < length) {
      const std::size_t run = random() % 4 == 0 ? random() % 200 : 1 + random() % 3;
      s.insert(s.end(), run, static_cast<std::uint8_t>(random() % alphabet));
    }
    s.resize(length);
    valueStreams.push_back(s);
  }
  // Long inputs, across several moves of the encoders' window of bits.
  for (int trial = 0; trial < 4; ++trial) {
    Bytes s;
    while (s.size() < 40000) {
      const std::size_t run = random() % 8 == 0 ? 60 + random() % 200 : 1 + random() % 3;
      s.insert(s.end(), run, static_cast<std::uint8_t>(random() % (4 + 60 * trial)));
    }
    valueStreams.push_back(s);
  }
  Bytes noise(1000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  valueStreams.push_back(noise);

  for (const Bytes& stream : valueStreams) {
    // Index encoder: the values as indices (mostly 0, 1, 2 ..., which keep
    // their numbers), and spread over the whole index range (renumbered).
    Bytes spread;
    for (std::uint8_t v : stream) spread.push_back(static_cast<std::uint8_t>(v * 37 + 5));
    for (const Bytes& indices : {stream, spread}) {
      TgaWorkArea work;
      const std::array<std::uint8_t, 256> remap = fixtures::used_index_numbers(indices);
      const Reference ref = reference_encode(indices, 1, true, remap.data());
      const auto got = encode_indices(indices, work);
      ASSERT_EQ(got.result, ref.result) << to_hex(indices);
      if (ref.result != NotSmaller) {
        ASSERT_EQ(got.packets, ref.out) << to_hex(indices);
      } else {
        Bytes renumbered;
        for (std::uint8_t v : indices) renumbered.push_back(remap[v]);
        ASSERT_EQ(got.indicesAfter, renumbered) << to_hex(indices);
      }
    }
    // Pixel encoders: each value a pixel whose bytes differ in one place only.
    for (std::size_t size : {3u, 4u}) {
      Bytes pixels;
      for (std::uint8_t v : stream)
        for (std::size_t b = 0; b < size; ++b) pixels.push_back(b == size - 1 ? v : 0x40);
      const Reference pref = reference_encode(pixels, size, false, nullptr);
      const auto pgot = encode_pixels(pixels, size);
      ASSERT_EQ(pgot.result, pref.result) << size << ": " << to_hex(stream);
      if (pref.result != NotSmaller) {
        ASSERT_EQ(pgot.packets, pref.out) << size << ": " << to_hex(stream);
      }
    }
  }
}

// The pixel encoders measure packets on bits of 64 bytes at a time, over a
// window of the input that moves on every few thousand pixels. These
// inputs put packet ends at every place that matters to that: pixels that
// differ in any one byte, runs and raw stretches at the packet limits, at
// the very end and across the window's moves, and 1 to 3 bytes after the
// last whole pixel that equal the bytes a pixel before them. Input and
// output buffers have exactly the sizes the encoders may use, so the
// sanitizer build catches a read or write past them.
TEST(RlePixels, MatchTheStepByStepRulesAtTheWideCompareBoundaries) {
  std::mt19937 random(2024);
  for (std::size_t size : {3u, 4u}) {
    // Value v as a pixel: equal values give equal pixels; neighbouring
    // values differ in one byte, which moves through every position.
    const auto pixel_of = [size](std::uint8_t v, std::size_t differing) {
      Bytes p(size, 0x5A);
      p[differing % size] = v;
      return p;
    };
    std::vector<std::vector<std::uint8_t>> streams;  // one value a pixel
    // Raw stretches of 120 to 136 pixels, then a pair, a run or the end.
    for (int raw = 120; raw <= 136; ++raw) {
      for (int tail : {0, 1, 2, 3, 127, 128, 129}) {
        std::vector<std::uint8_t> s;
        for (int k = 0; k < raw; ++k) s.push_back(static_cast<std::uint8_t>(1 + k % 2));
        s.insert(s.end(), static_cast<std::size_t>(tail), 7);
        streams.push_back(s);
      }
    }
    // Runs of 1 to 260 pixels that end the input, after one other pixel.
    for (int run = 1; run <= 260; run += run < 10 || (run > 120 && run < 136) ? 1 : 17) {
      std::vector<std::uint8_t> s = {3};
      s.insert(s.end(), static_cast<std::size_t>(run), 4);
      streams.push_back(s);
    }
    // The same after a long run, which makes the encoding smaller than
    // the input, so that its bytes are compared too.
    for (std::size_t k = 0, end = streams.size(); k < end; ++k) {
      std::vector<std::uint8_t> s = streams[k];
      s.insert(s.begin(), 300, 9);
      streams.push_back(s);
    }
    // Long inputs, so that packets straddle the window's moves at many
    // different places: short packets, with now and then one at a limit.
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<std::uint8_t> s;
      const std::size_t length = 5000 + random() % 20000;
      while (s.size() < length) {
        const unsigned pick = random() % 16;
        const std::size_t run = pick == 0 ? 120 + random() % 140 : pick == 1 ? 300 : 1 + random() % 3;
        s.insert(s.end(), run, static_cast<std::uint8_t>(random() % 5));
      }
      streams.push_back(s);
    }
    for (std::size_t index = 0; index < streams.size(); ++index) {
      const auto& stream = streams[index];
      const std::size_t differing = index + stream.size();  // a different byte for each input
      Bytes pixels;
      pixels.reserve(stream.size() * size + size);
      for (std::uint8_t v : stream) {
        const Bytes p = pixel_of(v, differing);
        pixels.insert(pixels.end(), p.begin(), p.end());
      }
      for (std::size_t extra = 0; extra < size; ++extra) {
        Bytes input = pixels;
        // Bytes after the last whole pixel that copy its first bytes.
        for (std::size_t k = 0; k < extra; ++k) input.push_back(input[input.size() - size]);
        input.shrink_to_fit();
        const Reference ref = reference_encode(input, size, false, nullptr);
        Bytes out(rle_worst_case(input.size(), size));
        const std::uint32_t got = encode_tga_values(out, input, size);
        ASSERT_EQ(got, ref.result) << size << "-byte input " << index << " + " << extra;
        if (got != NotSmaller) {
          ASSERT_TRUE(std::equal(ref.out.begin(), ref.out.end(), out.begin()))
              << size << "-byte input " << index << " + " << extra;
        }
      }
    }
  }
}

// The packets made from the texture's own pixels are those of the
// converted pixels: R/B swapped (3 to 3, 4 to 4) and a 0xFF alpha dropped
// (4 to 3), with 0 to 3 bytes after the last whole pixel, short and long
// inputs (across the window's moves), every byte position differing.
// Buffers have exactly the sizes the encoders may use.
TEST(RleInTgaOrder, MakeThePacketsOfTheConvertedPixels) {
  std::mt19937 random(77);
  const std::pair<std::size_t, std::size_t> conversions[] = {{3, 3}, {4, 4}, {4, 3}};
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t length = trial < 50 ? random() % 600 : 20000 + random() % 20000;
    std::vector<std::uint8_t> stream;  // one value a pixel
    while (stream.size() < length) {
      // Every third input of short runs only, whose packets come near the
      // plain length.
      const unsigned pick = trial % 3 == 0 ? 2 : random() % 12;
      const std::size_t run = pick == 0 ? 120 + random() % 20 : pick == 1 ? 300 : 1 + random() % 3;
      stream.insert(stream.end(), run, static_cast<std::uint8_t>(random() % 5));
    }
    stream.resize(length);
    for (const auto& [sourceSize, destinationSize] : conversions) {
      // A differing byte anywhere in the colour; the alpha of a pixel that
      // loses it is 0xFF, of one that keeps it a value of its own.
      const std::size_t differing = static_cast<std::size_t>(trial) % (destinationSize == 3 ? 3 : sourceSize);
      Bytes pixels;
      for (std::uint8_t v : stream) {
        Bytes p(sourceSize, 0x5A);
        if (sourceSize == 4) p[3] = 0xFF;
        p[differing] = v;
        pixels.insert(pixels.end(), p.begin(), p.end());
      }
      const std::size_t extra = static_cast<std::size_t>(trial) % sourceSize;
      for (std::size_t k = 0; k < extra; ++k) pixels.push_back(0xFF);
      pixels.shrink_to_fit();
      const std::size_t count = pixels.size() / sourceSize;
      const std::size_t plain =
          sourceSize == destinationSize ? pixels.size() : pixels.size() * destinationSize / sourceSize;
      const Bytes converted = fixtures::in_tga_order(pixels, sourceSize, destinationSize, plain);
      const Reference ref = reference_encode(converted, destinationSize, false, nullptr);
      Bytes out(count * (destinationSize + 1));
      const std::uint32_t got = rle_encode_in_tga_order(out, pixels, sourceSize, destinationSize, plain);
      const std::string what = std::to_string(sourceSize) + " to " + std::to_string(destinationSize) + ", input " +
                               std::to_string(trial);
      ASSERT_EQ(got, ref.result) << what;
      if (got != NotSmaller) {
        ASSERT_TRUE(std::equal(ref.out.begin(), ref.out.end(), out.begin())) << what;
      }
    }
  }
}

TEST(RleEncoders, RefuseAnOutputBufferBelowTheWorstCase) {
  const Bytes pixels = test::repeat(hex("01 02 03"), 10);
  Bytes small(rle_worst_case(pixels.size(), 3) - 1);
  EXPECT_EQ(encode_tga_values(small, pixels, 3), NotSmaller);
  Bytes enough(rle_worst_case(pixels.size(), 3));
  EXPECT_EQ(encode_tga_values(enough, pixels, 3), 4u);
}

TEST(UsedColours, KeepOrderRenumberAndCopyFromTheFullTable) {
  TgaWorkArea work;
  for (int k = 0; k < 256; ++k) {
    work.bgrMap[k] = {static_cast<std::uint8_t>(k), 1, 2};
    work.bgraMap[k] = {static_cast<std::uint8_t>(k), 1, 2, 3};
  }
  work.usedBgrMap[2] = {9, 9, 9};
  const auto e = encode_indices({200, 7, 7, 200}, work, 24);
  EXPECT_EQ(e.colours, 2);
  EXPECT_EQ(to_hex(e.indicesAfter), "01 00 00 01");
  EXPECT_EQ(work.usedBgrMap[0], (BgrEntry{7, 1, 2}));
  EXPECT_EQ(work.usedBgrMap[1], (BgrEntry{200, 1, 2}));
  EXPECT_EQ(work.usedBgrMap[2], (BgrEntry{9, 9, 9})) << "entries past the colours used stay";

  encode_indices({0, 255}, work, 32);
  EXPECT_EQ(work.usedBgraMap[1], (BgraEntry{255, 1, 2, 3}));
  // An index at or beyond the image's colour count gets a zero entry,
  // whatever an earlier image left in the table.
  const auto beyond = encode_indices({1, 3, 5}, work, 32, 3);
  EXPECT_EQ(beyond.colours, 3);
  EXPECT_EQ(work.usedBgraMap[0], (BgraEntry{1, 1, 2, 3}));
  EXPECT_EQ(work.usedBgraMap[1], (BgraEntry{})) << "the index equal to the colour count";
  EXPECT_EQ(work.usedBgraMap[2], (BgraEntry{}));
  EXPECT_EQ(work.bgraMap[5], (BgraEntry{5, 1, 2, 3})) << "the table itself is not cleared";
}

TEST(UsedColours, OtherEntrySizesChangeNothing) {
  TgaWorkArea work;
  const auto e = encode_indices({3, 3, 3, 3, 3}, work, 16);
  EXPECT_EQ(e.result, NotSmaller);
  EXPECT_EQ(to_hex(e.indicesAfter), "03 03 03 03 03");
  EXPECT_EQ(e.colours, 0xBEEF);
}

}  // namespace
}  // namespace tga
