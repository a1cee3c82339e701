// refpack_encode against refpack_decode: every level gives back its input on
// a corpus of the kinds of data an archive holds and on lengths around every
// limit of the format; streams stay within the bound, compress what repeats,
// and inputs the format cannot announce are refused, with the fault's code
// and numbers (grimkit's words for them are tested with grimkit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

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
  EXPECT_TRUE(refpack::refpack_encode(input, level, stream, fault)) << "fault " << static_cast<int>(fault.code);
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
  for (int level : {0, 10, -1}) {
    SCOPED_TRACE("level " + std::to_string(level));
    fault = {};
    EXPECT_FALSE(refpack::refpack_encode(Bytes(10, 1), level, stream, fault));
    EXPECT_EQ(fault.code, refpack::RefpackEncodeCode::bad_level);
    EXPECT_EQ(fault.level, level);
  }
}

}  // namespace

namespace {

struct Copy {
  refpack::RefpackCopyForm form;
  std::size_t length;
  std::size_t distance;
};

// The copies of a stream with a 5-byte header, read command by command.
std::vector<Copy> copies_of(const Bytes& stream) {
  std::vector<Copy> copies;
  std::size_t at = 5;
  while (at < stream.size()) {
    const std::uint8_t b = stream[at];
    if (b >= 0xFC) break;
    if (b >= 0xE0) {
      at += 1 + ((b & 0x1F) + 1) * 4u;
      continue;
    }
    const std::size_t command = b < 0x80 ? 2 : b < 0xC0 ? 3 : 4;
    if (command > stream.size() - at) break;  // cut short: the round trip has failed already
    const std::size_t b1 = stream[at + 1];
    const std::size_t b2 = command > 2 ? stream[at + 2] : 0;
    const std::size_t b3 = command > 3 ? stream[at + 3] : 0;
    if (b < 0x80) {
      copies.push_back({refpack::RefpackCopyForm::Short, ((b >> 2) & 7u) + 3, ((b & 0x60u) << 3) + b1 + 1});
      at += 2 + (b & 3u);
    } else if (b < 0xC0) {
      copies.push_back({refpack::RefpackCopyForm::Medium, (b & 0x3Fu) + 4, ((b1 & 0x3Fu) << 8) + b2 + 1});
      at += 3 + (b1 >> 6);
    } else {
      copies.push_back({refpack::RefpackCopyForm::Long, ((b & 0x0Cu) << 6) + b3 + 5,
                        ((b & 0x10u) << 12) + (b1 << 8) + b2 + 1});
      at += 4 + (b & 3u);
    }
  }
  return copies;
}

// The form a copy of `length` bytes from `distance` back is written in: the
// shortest whose fields hold both.
refpack::RefpackCopyForm smallest_form(std::size_t length, std::size_t distance) {
  if (length <= 10 && distance <= 1024) return refpack::RefpackCopyForm::Short;
  if (length <= 67 && distance <= 16384) return refpack::RefpackCopyForm::Medium;
  return refpack::RefpackCopyForm::Long;
}

// Noise with its first `length` bytes repeated `distance` bytes later, and
// noise again behind the repeat: one copy to find, of exactly that length
// and distance, which must go in the smallest form that holds it. A repeat
// that no form holds (3 bytes from farther than 1024 back, 4 from farther
// than 16384) stays literals.
TEST(RefpackEncode, EachCopyTakesTheSmallestFormThatHoldsIt) {
  using Form = refpack::RefpackCopyForm;
  struct Case {
    std::size_t length;
    std::size_t distance;
    std::optional<Form> form;  // none: no copy from that far back
  };
  const Case cases[] = {
      {10, 1024, Form::Short},   {10, 1025, Form::Medium},  {11, 1024, Form::Medium},
      {67, 2000, Form::Medium},  {68, 2000, Form::Long},    {67, 16384, Form::Medium},
      {68, 16384, Form::Long},   {67, 16385, Form::Long},   {5, 16385, Form::Long},
      {3, 1024, Form::Short},    {3, 1025, std::nullopt},   {4, 16384, Form::Medium},
      {4, 16385, std::nullopt},
  };
  for (const Case& c : cases) {
    Bytes input = noise(c.distance, 21);
    input.insert(input.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(c.length));
    Bytes tail = noise(64, 22);
    tail[0] = static_cast<std::uint8_t>(input[c.length] ^ 0x5A);  // the repeat ends here
    input.insert(input.end(), tail.begin(), tail.end());
    round_trip(input, refpack::kRefpackFastestLevel);  // its search may step over the repeat
    for (int level = 2; level <= refpack::kRefpackSmallestLevel; ++level) {
      SCOPED_TRACE("copy of " + std::to_string(c.length) + " from " + std::to_string(c.distance) + " back at level " +
                   std::to_string(level));
      const std::vector<Copy> copies = copies_of(round_trip(input, level));
      const auto found = std::find_if(copies.begin(), copies.end(),
                                      [&](const Copy& k) { return k.distance == c.distance; });
      if (!c.form) {
        EXPECT_EQ(found, copies.end());
      } else {
        ASSERT_NE(found, copies.end());
        EXPECT_EQ(found->length, c.length);
        EXPECT_EQ(static_cast<int>(found->form), static_cast<int>(*c.form));
      }
      for (const Copy& k : copies) {
        EXPECT_EQ(static_cast<int>(k.form), static_cast<int>(smallest_form(k.length, k.distance)))
            << k.length << " bytes from " << k.distance << " back";
      }
    }
  }
}

}  // namespace
