// MPEG audio layer II lengths from frames built here, field by field.
#include "vag/mp2_duration.h"

#include <gtest/gtest.h>

#include "mp2_fixtures.h"

namespace vag {
namespace {

using fixtures::Bytes;
using fixtures::FrameSpec;
using fixtures::mp2_frame;
using fixtures::mp2_frames;

// Checks the built frame's size first, so a wrong fixture is told apart from a wrong length. A
// layer II frame holds 1152 samples in both versions, whatever its bitrate.
TEST(Mp2Length, FrameSizesAndRatesOfBothVersions) {
  for (const fixtures::Mp2Case& c : fixtures::mp2_cases()) {
    EXPECT_EQ(mp2_frame(c.spec).size(), c.frame_bytes) << c.what;
    Mp2Length length;
    ASSERT_EQ(mp2_length(mp2_frames(c.spec, 5), length), Mp2Error::none) << c.what;
    EXPECT_EQ(length.rate, c.rate) << c.what;
    EXPECT_EQ(length.frames, 5u) << c.what;
    EXPECT_EQ(length.samples, 5u * 1152) << c.what;
    EXPECT_EQ(length.bytes, 5u * c.frame_bytes) << c.what;
  }
}

// The three frames differ in size, so the walk must work out each step from that frame's own
// header. The rate index stays the same, because a change of sample rate ends the walk.
TEST(Mp2Length, FramesOfMixedPaddingAndChannelsAreWalked) {
  Bytes data = mp2_frame({.bitrate_index = 8, .rate_index = 0, .padding = true});               // 418
  fixtures::append(data, mp2_frame({.bitrate_index = 8, .rate_index = 0}));                     // 417
  fixtures::append(data, mp2_frame({.bitrate_index = 5, .rate_index = 0, .channel_mode = 0}));  // 80k: 261
  Mp2Length length;
  ASSERT_EQ(mp2_length(data, length), Mp2Error::none);
  EXPECT_EQ(length.frames, 3u);
  EXPECT_EQ(length.bytes, 418u + 417 + 261);
}

// Once a first frame has been accepted, whatever follows can only end the count. It does not turn
// the result into an error, and the walk does not search for a later frame.
TEST(Mp2Length, DamagedOrCutTailEndsTheWalk) {
  const FrameSpec spec{.bitrate_index = 4, .rate_index = 1};  // 192 bytes at 48 kHz
  const Bytes good = mp2_frames(spec, 4);
  const Bytes one = mp2_frame(spec);
  struct Case {
    const char* what;
    Bytes tail;
    std::uint64_t frames;
  };
  // The stray bytes begin like a good header but are one byte short of it. The cut frame has 191
  // of its 192 bytes and is not counted. The three whole frames with another rate, version or
  // layer are refused because they differ from the first.
  const Case cases[] = {
      {"nothing behind", {}, 4},
      {"three stray bytes", {0xFF, 0xFD, 0x44}, 4},
      {"a cut frame", Bytes(one.begin(), one.end() - 1), 4},
      {"a frame, then junk", fixtures::joined(one, Bytes(50, 0xAA)), 5},
      {"another sample rate", mp2_frame({.bitrate_index = 4, .rate_index = 0}), 4},
      {"another version", mp2_frame({.mpeg1 = false, .bitrate_index = 4, .rate_index = 1}), 4},
      {"layer III", mp2_frame({.bitrate_index = 4, .rate_index = 1, .layer_bits = 1}), 4},
      {"then good frames after junk are not found", fixtures::joined(Bytes(3, 0), mp2_frames(spec, 2)), 4},
  };
  for (const Case& c : cases) {
    Mp2Length length;
    ASSERT_EQ(mp2_length(fixtures::joined(good, c.tail), length), Mp2Error::none) << c.what;
    EXPECT_EQ(length.frames, c.frames) << c.what;
    EXPECT_EQ(length.samples, c.frames * 1152) << c.what;
    EXPECT_EQ(length.bytes, c.frames * 192) << c.what;
    EXPECT_EQ(length.rate, 48000u) << c.what;
  }
}

// Here the first header decides, and each kind of bad field has its own error. The cases with
// bitrate index 0 or 15 or rate index 3 use the header alone, since mp2_frame throws when it has
// no size to give.
TEST(Mp2Length, DataThatDoesNotBeginWithAFrameHeader) {
  struct Case {
    const char* what;
    Bytes data;
    Mp2Error error;
  };
  const Case cases[] = {
      {"empty", {}, Mp2Error::too_short},
      {"three bytes", {0xFF, 0xFD, 0x44}, Mp2Error::too_short},
      {"a tag first", {'I', 'D', '3', 4, 0, 0, 0, 0}, Mp2Error::no_sync},
      {"MPEG 2.5", mp2_frame({.version_bits = 0, .bitrate_index = 4, .rate_index = 1}), Mp2Error::not_mpeg1_or_2},
      {"reserved version", mp2_frame({.version_bits = 1, .bitrate_index = 4, .rate_index = 1}),
       Mp2Error::not_mpeg1_or_2},
      {"layer I", mp2_frame({.bitrate_index = 4, .rate_index = 1, .layer_bits = 3}), Mp2Error::not_layer2},
      {"free format", fixtures::header_only({.bitrate_index = 0, .rate_index = 1}), Mp2Error::free_format},
      {"bitrate index 15", fixtures::header_only({.bitrate_index = 15, .rate_index = 1}), Mp2Error::bad_bitrate_index},
      {"rate index 3", fixtures::header_only({.bitrate_index = 4, .rate_index = 3}), Mp2Error::bad_rate_index},
  };
  for (const Case& c : cases) {
    Mp2Length length;
    length.frames = 99;
    EXPECT_EQ(mp2_length(c.data, length), c.error) << c.what;
  }
  // A frame header whose frame is longer than the data still starts MPEG
  // audio: it is a sound of no whole frame.
  Mp2Length length;
  // Only 4 of the frame's 192 bytes are there, so no frame is counted, yet the rate is already
  // known from the header.
  ASSERT_EQ(mp2_length(fixtures::header_only({.bitrate_index = 4, .rate_index = 1}), length), Mp2Error::none);
  EXPECT_EQ(length.frames, 0u);
  EXPECT_EQ(length.rate, 48000u);
}

}  // namespace
}  // namespace vag
