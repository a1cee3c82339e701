// The VAG encoder against the decoder: lengths, loops, silence, and what it
// refuses.
#include "vag/vag_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "vag_fixtures.h"

namespace vag {
namespace {

using fixtures::Samples;

// One sound taken through encoder and decoder. The loop is kept twice: encoded.loop is what the
// encoder says it placed, decoded_loop is what the decoder found in the frames themselves, so a
// test can hold one against the other.
struct RoundTrip {
  VagEncoding encoded;
  Samples decoded;
  std::optional<SampleLoop> decoded_loop;
};

// Encodes the samples, then decodes the bytes just made, so the decoder judges the encoder's work.
RoundTrip round_trip(const Samples& samples, const std::optional<SampleLoop>& loop) {
  RoundTrip trip;
  EncodeFault fault;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one. After a refusal the decoder still runs, on whatever
  // trip.encoded holds.
  EXPECT_TRUE(encode_vag(samples, loop, trip.encoded, fault)) << "fault " << static_cast<int>(fault.error);
  trip.decoded_loop = decode_vag(trip.encoded.data, trip.decoded);
  return trip;
}

// Rounds up to full frames of 28 samples, as the decoder gives back no part frames: 29 becomes 56
// / 28 = 2 frames, so 56 samples, while 0 stays 0 because 27 / 28 is 0.
std::size_t whole_frames_of(std::size_t samples) { return (samples + 27) / 28 * 28; }

Samples random_sound(std::mt19937& random, std::size_t count) {
  // Noise at a random level, with now and then a full-scale jump.
  std::uniform_int_distribution<int> level(0, 15);
  // From 1 to 32768, so the widest range below is -32768 to 32767, just what 16 bits hold.
  const int peak = 1 << level(random);
  std::uniform_int_distribution<int> value(-peak, peak - 1);
  std::uniform_int_distribution<int> jump(0, 99);
  Samples samples(count);
  for (auto& s : samples)
    s = static_cast<std::int16_t>(jump(random) == 0 ? (value(random) < 0 ? -32768 : 32767) : value(random));
  return samples;
}

// The fixed seed makes each run try the same sixty sounds; a failure names its trial and can be
// repeated.
TEST(VagEncoder, DecodedSoundHasTheLengthAndLoopOfTheInput) {
  std::mt19937 random(15);
  std::uniform_int_distribution<std::size_t> length(0, 700);
  for (int trial = 0; trial < 60; ++trial) {
    const Samples samples = random_sound(random, length(random));
    std::optional<SampleLoop> loop;
    const std::uint32_t frames = static_cast<std::uint32_t>(samples.size() / 28);
    // Odd trials get a loop if there is room for two frames, the shortest loop the encoder takes.
    if (trial % 2 == 1 && frames >= 2) {
      // A loop on frame boundaries comes back as it is.
      std::uniform_int_distribution<std::uint32_t> first(0, frames - 2);
      const std::uint32_t start = first(random);
      // The end lies at least two frames behind the start and at most at the last full frame: with
      // 5 frames and start 3, only 5 is left.
      std::uniform_int_distribution<std::uint32_t> last(start + 2, frames);
      loop = SampleLoop{start * 28, last(random) * 28};
    }
    const RoundTrip trip = round_trip(samples, loop);
    ASSERT_EQ(trip.decoded.size(), whole_frames_of(samples.size())) << trial;
    EXPECT_EQ(trip.decoded_loop, loop) << trial;
    EXPECT_EQ(trip.encoded.loop, loop) << trial;
  }
}

TEST(VagEncoder, EncodedSilenceIsSilence) {
  // The counts lie on both sides of a frame's end, and 0 must give no samples at all rather than
  // one silent frame.
  for (const std::size_t count : {0u, 1u, 27u, 28u, 29u, 56u, 1000u}) {
    const RoundTrip trip = round_trip(Samples(count, 0), std::nullopt);
    EXPECT_EQ(trip.decoded, Samples(whole_frames_of(count), 0)) << count;
    EXPECT_EQ(trip.decoded_loop, std::nullopt) << count;
  }
  const RoundTrip looped = round_trip(Samples(280, 0), SampleLoop{56, 280});
  EXPECT_EQ(looped.decoded, Samples(280, 0));
  EXPECT_EQ(looped.decoded_loop, (SampleLoop{56, 280}));
}

// Reads the flag byte of each frame straight from the encoded data, without the decoder, which
// could otherwise share a mistake with the encoder.
TEST(VagEncoder, FramesCarryTheFlagsOfTheLoop) {
  const Samples samples(6 * 28, 100);
  VagEncoding encoded;
  EncodeFault fault;
  ASSERT_TRUE(encode_vag(samples, std::nullopt, encoded, fault)) << "fault " << static_cast<int>(fault.error);
  std::vector<std::uint8_t> flags;
  // Frames are 16 bytes long and the flags are their second byte, so the walk goes 1, 17, 33 and
  // so on.
  for (std::size_t at = 1; at < encoded.data.size(); at += 16) flags.push_back(encoded.data[at]);
  // Without a loop, only the last frame is marked, with 1.
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1}));
  ASSERT_TRUE(encode_vag(samples, SampleLoop{28, 4 * 28}, encoded, fault)) << "fault " << static_cast<int>(fault.error);
  flags.clear();
  for (std::size_t at = 1; at < encoded.data.size(); at += 16) flags.push_back(encoded.data[at]);
  // The loop 28..112 covers frames 1 to 3, as its end is exclusive: 6 opens it, 2 is inside, 3
  // closes it. The sound's last frame then carries 0 and not 1.
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 6, 2, 3, 0, 0}));
}

TEST(VagEncoder, LoopPointsMoveToTheNearestFrameBoundary) {
  struct Case {
    std::size_t samples;
    SampleLoop asked;
    SampleLoop placed;
  };
  // Each point goes to the nearest multiple of 28, and a point halfway goes up: 13 falls to 0, 14
  // rises to 28, 70 rises to 84. An end may land behind the input, as 300 goes to 308, because the
  // decoded sound has 11 whole frames.
  const Case cases[] = {
      {300, {13, 100}, {0, 112}},    {300, {14, 70}, {28, 84}},
      {300, {41, 250}, {28, 252}},   {300, {0, 300}, {0, 308}},  // to the end: the end of the last frame
      {300, {200, 299}, {196, 308}}, {56, {0, 56}, {0, 56}},
  };
  for (const Case& c : cases) {
    const RoundTrip trip = round_trip(Samples(c.samples, 1000), c.asked);
    EXPECT_EQ(trip.encoded.loop, c.placed) << c.asked.start << ".." << c.asked.end;
    EXPECT_EQ(trip.decoded_loop, c.placed) << c.asked.start << ".." << c.asked.end;
  }
}

TEST(VagEncoder, RefusesLoopsItCannotMark) {
  struct Case {
    std::size_t samples;
    SampleLoop loop;
    EncodeError error;
  };
  // Empty, backward and overlong loops are refused as asked for; the short ones only after
  // rounding. 30..69 spans 39 samples but moves to 28..56, which is one frame, and 0..41 moves to
  // 0..28.
  const Case cases[] = {
      {100, {50, 50}, EncodeError::loop_outside_sound},  {100, {60, 40}, EncodeError::loop_outside_sound},
      {100, {0, 101}, EncodeError::loop_outside_sound},  {100, {0, 41}, EncodeError::loop_too_short},
      {300, {30, 69}, EncodeError::loop_too_short},      {28, {0, 28}, EncodeError::loop_too_short},
  };
  for (const Case& c : cases) {
    VagEncoding encoded;
    EncodeFault fault;
    EXPECT_FALSE(encode_vag(Samples(c.samples, 5), c.loop, encoded, fault));
    // The fault must name the loop as it was asked for, not as rounded.
    EXPECT_EQ(fault, (EncodeFault{c.error, c.samples, c.loop})) << c.loop.start << ".." << c.loop.end;
  }
}

TEST(VagEncoder, ExactlyRepresentableSoundComesBackExactly) {
  // Filter 0 at shift 12 plays the nibbles -8..7 as they are: a sound made of
  // such values must be found again without error.
  Samples samples;
  // Five full frames, so no padding is added and the decoded sound can be compared whole.
  for (int i = 0; i < 28 * 5; ++i) samples.push_back(static_cast<std::int16_t>(i % 16 - 8));
  EXPECT_EQ(round_trip(samples, std::nullopt).decoded, samples);
  // So must full-scale steps (shift 0: nibble * 4096).
  Samples steps;
  // The steps alternate between 28672 and -32768.
  for (int i = 0; i < 28 * 3; ++i) steps.push_back(static_cast<std::int16_t>((i % 2 == 0 ? 7 : -8) * 4096));
  EXPECT_EQ(round_trip(steps, std::nullopt).decoded, steps);
}

TEST(VagEncoder, SineComesBackCloseToTheSource) {
  // Equal start and end frequencies turn the sweep into a steady 440 Hz tone.
  const Samples sine = fixtures::sine_sweep(22050, 22050, 440, 440, 20000);
  const RoundTrip trip = round_trip(sine, std::nullopt);
  double signal = 0;
  double noise = 0;
  // Runs over the source's length only: 22050 samples fill 787.5 frames, and the decoded sound has
  // 14 more samples of padding.
  for (std::size_t i = 0; i < sine.size(); ++i) {
    const double source = sine[i];
    const double miss = source - trip.decoded[i];
    signal += source * source;
    noise += miss * miss;
  }
  // A steady tone is the easy case for prediction: measured about 60 dB.
  EXPECT_GT(10 * std::log10(signal / noise), 50.0);
}

}  // namespace
}  // namespace vag
