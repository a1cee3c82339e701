// The VAG ADPCM decoder on frames whose samples can be worked out by hand,
// and the loop its flags mark.
#include <gtest/gtest.h>

#include "vag/vag_adpcm.h"
#include "vag_fixtures.h"

namespace vag {
namespace {

using fixtures::append;
using fixtures::Bytes;
using fixtures::Samples;
using fixtures::vag_frame;

Samples decoded(const Bytes& data) {
  Samples samples = {1, 2, 3};  // replaced, not appended to
  decode_vag(data, samples);
  return samples;
}

TEST(VagDecode, NibbleIsScaledByTheShiftAndPastTwelveRoundsDown) {
  struct Case {
    unsigned shift;
    unsigned nibble;
    std::int16_t sample;
  };
  const Case cases[] = {
      {0, 7, 28672}, {0, 8, -32768}, {0, 15, -4096}, {4, 1, 256}, {12, 7, 7}, {12, 8, -8}, {13, 1, 0},
      {13, 3, 1},    {13, 15, -1},   {13, 9, -4},    {14, 5, 1},  {15, 7, 0}, {15, 8, -1}, {15, 15, -1},
  };
  for (const Case& c : cases) {
    const Samples out = decoded(vag_frame(0, c.shift, 0, {c.nibble}));
    ASSERT_EQ(out.size(), 28u);
    EXPECT_EQ(out[0], c.sample) << "shift " << c.shift << " nibble " << c.nibble;
    EXPECT_EQ(out[27], c.sample) << "filter 0 has no memory";
  }
}

TEST(VagDecode, PredictionIsTruncatedTowardZero) {
  // Filter 0 sets s1 = -7 (shift 12, nibble 9); filter 1 with nibble 0 then
  // gives -7 * 60 / 64 = -6.5625, which truncates to -6, then -6 * 60 / 64 to -5.
  Bytes data = vag_frame(0, 12, 0, {9});
  append(data, vag_frame(1, 12, 0, {0}));
  const Samples out = decoded(data);
  EXPECT_EQ(out[27], -7);
  EXPECT_EQ(out[28], -6);
  EXPECT_EQ(out[29], -5);
  // Filter 2 from (s1, s2) = (7, 7): (7*115 - 7*52) / 64 = 441 / 64 -> 6.
  data = vag_frame(0, 12, 0, {7});
  append(data, vag_frame(2, 12, 0, {0}));
  EXPECT_EQ(decoded(data)[28], 6);
}

TEST(VagDecode, OutputIsClampedButTheHistoryIsNot) {
  // Filter 1 at shift 0 with nibble 7 climbs past 16 bits: 28672, then
  // 28672 + 28672*60/64 = 55552 (played as 32767), ...
  Bytes data = vag_frame(1, 0, 0, {7});
  // ... and a frame of zero nibbles then decays from the unclamped history,
  // so its first sample is still far above the 16-bit range.
  append(data, vag_frame(1, 12, 0, {0}));
  append(data, vag_frame(0, 0, 0, {8}));
  const Samples out = decoded(data);
  EXPECT_EQ(out[0], 28672);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[28], 32767) << "a clamped history would give 32767 * 60 / 64 = 30719";
  EXPECT_EQ(out[56], -32768);
}

TEST(VagDecode, EndMarkFrameIsSilenceAndRestartsTheHistory) {
  for (const std::uint8_t flags : {0x07, 0x0F, 0xFF}) {
    Bytes data = vag_frame(0, 12, 0, {5});
    append(data, vag_frame(0, 0, flags, {7}));  // loud samples, but the end mark
    append(data, vag_frame(1, 12, 0, {0}));     // decays from the history
    const Samples out = decoded(data);
    ASSERT_EQ(out.size(), 84u);
    EXPECT_EQ(out[27], 5);
    EXPECT_EQ(Samples(out.begin() + 28, out.end()), Samples(56, 0)) << "flags " << int{flags};
  }
}

TEST(VagDecode, FrameWithAnUnknownFilterIsSilenceAndTheHistoryGoesOn) {
  for (const unsigned filter : {5u, 9u, 15u}) {
    Bytes data = vag_frame(0, 12, 0, {7});
    append(data, vag_frame(filter, 0, 0, {7}));
    append(data, vag_frame(1, 12, 0, {0}));
    const Samples out = decoded(data);
    ASSERT_EQ(out.size(), 84u);
    EXPECT_EQ(Samples(out.begin() + 28, out.begin() + 56), Samples(28, 0)) << "filter " << filter;
    EXPECT_EQ(out[56], 6) << "7 * 60 / 64 from the frame before the unknown one";
  }
}

TEST(VagDecode, EveryWholeFrameIsDecodedAndATrailingPartIsNot) {
  for (const std::size_t bytes : {0u, 15u, 16u, 17u, 31u, 32u, 160u, 175u}) {
    Bytes data;
    while (data.size() < bytes) append(data, vag_frame(0, 12, 0x01, {3}));
    data.resize(bytes);
    const Samples out = decoded(data);
    EXPECT_EQ(out.size(), vag_sample_count(bytes)) << bytes;
    EXPECT_EQ(out.size(), bytes / 16 * 28) << bytes;
    EXPECT_EQ(out, Samples(out.size(), 3)) << "an end flag without repeat stops nothing";
  }
  EXPECT_EQ(vag_sample_count(0xFFFFFFFFu), 0xFFFFFFFFull / 16 * 28);
}

TEST(VagLoop, FlagsMarkTheLoop) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> flags;  // one frame each
    std::optional<SampleLoop> loop;
  };
  const Case cases[] = {
      {"no flags", {0, 0, 0}, std::nullopt},
      {"end without repeat", {0, 0, 1}, std::nullopt},
      {"start without an end", {6, 2, 2}, std::nullopt},
      {"start, inside, end", {0, 6, 2, 3, 0}, SampleLoop{28, 112}},
      {"start and end in one frame 3|4", {0, 4, 3}, SampleLoop{28, 84}},
      {"end and repeat with no start loops from the first sample", {0, 0, 3}, SampleLoop{0, 84}},
      {"the last start before the end counts", {6, 2, 6, 3}, SampleLoop{56, 112}},
      {"the first end counts", {6, 3, 2, 3}, SampleLoop{0, 56}},
      {"end marks take no part", {7, 0, 7, 3}, SampleLoop{0, 112}},
      {"an end mark is no start either", {0, 7, 3}, SampleLoop{0, 84}},
      {"only the low three bits count", {0, 0xF8 | 6, 0xF0 | 3}, SampleLoop{28, 84}},
      {"a start after the end is not used", {0, 3, 6}, SampleLoop{0, 56}},
  };
  for (const Case& c : cases) {
    Bytes data;
    for (const std::uint8_t flags : c.flags) append(data, vag_frame(1, 12, flags, {1, 14}));
    EXPECT_EQ(vag_loop(data), c.loop) << c.what;
    Samples samples;
    EXPECT_EQ(decode_vag(data, samples), c.loop) << c.what;
  }
  // A trailing part of a frame marks nothing.
  Bytes data = vag_frame(0, 0, 6, {0});
  append(data, {0x00, 0x03});
  EXPECT_EQ(vag_loop(data), std::nullopt);
}

}  // namespace
}  // namespace vag
