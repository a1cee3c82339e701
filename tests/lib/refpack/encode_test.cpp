// refpack_encode against refpack_decode: every level gives back its input on
// a corpus of the kinds of data an archive holds and on lengths around every
// limit of the format; streams stay within the bound, compress what repeats,
// and inputs the format cannot announce are refused (with grimkit's words
// for the refusal).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "grimkit/archive_texts.h"
#include "refpack/refpack.h"
#include "refpack/refpack_encode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

Bytes text(std::size_t size) {
  const char* words[] = {"the ", "tower ", "of ", "grim ", "spire ", "holds ", "seven ", "doors, ", "and\n"};
  std::mt19937 random(7);
  Bytes out;
  while (out.size() < size) {
    const std::string word = words[random() % 9];
    out.insert(out.end(), word.begin(), word.end());
  }
  out.resize(size);
  return out;
}

// Records of a game file: little-endian counters, a few flag bytes, padding.
Bytes records(std::size_t size) {
  Bytes out;
  for (std::uint32_t i = 0; out.size() < size; ++i) {
    const std::uint32_t fields[] = {i, i * 3 + 0x100, 0x3F800000, i % 5 == 0 ? 0xFFFFFFFFu : 0u};
    for (const std::uint32_t f : fields)
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(f >> (8 * k)));
    out.insert(out.end(), 8, 0xCD);
  }
  out.resize(size);
  return out;
}

// A 4-channel picture: gradients, a few noisy pixels, opaque alpha.
Bytes picture(std::size_t width, std::size_t height) {
  Bytes out;
  std::mt19937 random(3);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const bool grain = random() % 16 == 0;
      out.push_back(static_cast<std::uint8_t>(x * 255 / width));
      out.push_back(static_cast<std::uint8_t>(y * 255 / height));
      out.push_back(grain ? static_cast<std::uint8_t>(random()) : 0x40);
      out.push_back(0xFF);
    }
  }
  return out;
}

// 16-bit sound that is nearly silent, then silent.
Bytes quiet_sound(std::size_t samples) {
  Bytes out;
  std::mt19937 random(5);
  for (std::size_t i = 0; i < samples; ++i) {
    const auto s = static_cast<std::int16_t>(i < samples / 2 ? static_cast<int>(random() % 5) - 2 : 0);
    out.push_back(static_cast<std::uint8_t>(s & 0xFF));
    out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  return out;
}

// A block repeated `distance` bytes later: the copy is exactly as far back as
// the window reaches (131072), or one byte farther.
Bytes repeat_at(std::size_t distance, std::size_t block) {
  Bytes out = noise(distance, 9);
  const Bytes head(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(block));
  out.insert(out.end(), head.begin(), head.end());
  return out;
}

Bytes join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Encodes at `level` and checks the stream against the decoder: complete,
// every byte of it read, the header's size the input's, the output the input,
// the size within the bound. Returns the stream.
Bytes round_trip(const Bytes& input, int level) {
  Bytes stream;
  refpack::RefpackEncodeFault fault;
  EXPECT_TRUE(refpack::refpack_encode(input, level, stream, fault)) << grimkit::encode_fault_text(fault);
  EXPECT_LE(stream.size(), refpack::refpack_encoded_bound(input.size()));
  Bytes output(input.size());
  const refpack::RefpackResult r = refpack::refpack_decode(stream, output);
  EXPECT_EQ(r.status, refpack::RefpackStatus::Complete);
  EXPECT_EQ(r.consumed, stream.size());
  EXPECT_EQ(r.header_size, input.size());
  EXPECT_EQ(r.produced, input.size());
  EXPECT_TRUE(output == input) << "decoded bytes differ";
  return stream;
}

TEST(RefpackEncode, EveryLevelRoundTripsTheCorpus) {
  const std::vector<std::pair<std::string, Bytes>> corpus = {
      {"text", text(60000)},
      {"records", records(50000)},
      {"picture", picture(96, 64)},
      {"quiet sound", quiet_sound(20000)},
      {"silence", Bytes(70000, 0)},
      {"noise", noise(30000, 1)},
      {"noise then its repeat", join(noise(20000, 2), noise(20000, 2))},
      {"repeat at the window's end", repeat_at(131072, 3000)},
      {"repeat beyond the window", repeat_at(131073, 3000)},
      {"text in noise", join(join(noise(5000, 4), text(5000)), join(noise(5000, 4), text(5000)))},
  };
  for (int level = refpack::kRefpackFastestLevel; level <= refpack::kRefpackSmallestLevel; ++level) {
    for (const auto& [name, input] : corpus) {
      SCOPED_TRACE(name + " at level " + std::to_string(level));
      round_trip(input, level);
    }
  }
}

TEST(RefpackEncode, LengthsAroundTheLimitsOfTheForms) {
  // Literal tails of 0-3 and runs of 4 to 112 (and just past), copies of
  // the shortest lengths and of each form's longest and one more.
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 40; ++n) sizes.push_back(n);
  for (const std::size_t n : {111, 112, 113, 115, 116, 117, 223, 224, 225, 1027, 1028, 1029, 1031, 1032, 2057})
    sizes.push_back(n);
  for (int level : {1, 2, 6, 9}) {
    for (const std::size_t n : sizes) {
      SCOPED_TRACE("size " + std::to_string(n) + " at level " + std::to_string(level));
      round_trip(noise(n, static_cast<unsigned>(n)), level);  // literals only
      round_trip(Bytes(n, 0x55), level);                      // one long copy from 1 back
      const std::size_t period = std::max<std::size_t>(n / 3, 1);  // noise, then its repeat
      Bytes repeated = noise(period, 1);
      while (repeated.size() < n) repeated.push_back(repeated[repeated.size() - period]);
      repeated.resize(n);
      round_trip(repeated, level);
    }
  }
}

TEST(RefpackEncode, RepeatsAreCompressedAndHigherLevelsAreSmaller) {
  const Bytes words = text(200000);
  const Bytes fast = round_trip(words, 1);
  const Bytes small = round_trip(words, 9);
  EXPECT_LT(fast.size(), words.size() / 3);
  EXPECT_LT(small.size(), fast.size());
  // Silence costs a few bytes per 1,028 (the longest copy).
  EXPECT_LT(round_trip(Bytes(100000, 0), 1).size(), 100000 / 200);
}

TEST(RefpackEncode, TheLargestStreamAndWhatIsRefused) {
  Bytes stream;
  const Bytes largest(refpack::kRefpackMaxSize, 0);
  for (int level : {1, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    round_trip(largest, level);
  }

  const Bytes too_large(refpack::kRefpackMaxSize + std::size_t{1}, 0);
  refpack::RefpackEncodeFault fault;
  EXPECT_FALSE(refpack::refpack_encode(too_large, 1, stream, fault));
  EXPECT_EQ(fault.code, refpack::RefpackEncodeCode::too_large);
  EXPECT_EQ(fault.size, too_large.size());
  EXPECT_EQ(grimkit::encode_fault_text(fault), "16777216 bytes are more than a RefPack stream holds (16777215)");
  for (int level : {0, 10, -1}) {
    SCOPED_TRACE("level " + std::to_string(level));
    fault = {};
    EXPECT_FALSE(refpack::refpack_encode(Bytes(10, 1), level, stream, fault));
    EXPECT_EQ(fault.code, refpack::RefpackEncodeCode::bad_level);
    EXPECT_EQ(fault.level, level);
    EXPECT_EQ(grimkit::encode_fault_text(fault), "the RefPack level must be 1 to 9");
  }
}

}  // namespace
