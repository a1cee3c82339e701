// The decoder against an independent one: ffmpeg's decoding of the .vag file
// that Soundsift writes must give the same samples, for any frames at all.
// WAV files made here must read back in ffmpeg as the same samples, and MPEG
// audio lengths must agree with what ffmpeg decodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "vag/mp2_duration.h"
#include "vag/vag_adpcm.h"
#include "vag/vag_encoder.h"
#include "mp2_fixtures.h"
#include "sdt_fixtures.h"
#include "test_support.h"
#include "vag_fixtures.h"

namespace vag {
namespace {

// The client is a Debian program, run by its Linux path: a POSIX-only case.
// It is part of the test packages; these tests fail without it.
#if !defined(_WIN32)

namespace fs = std::filesystem;
using fixtures::append;
using fixtures::Bytes;
using fixtures::Samples;
using fixtures::vag_frame;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";
const fs::path kFfprobe = "/usr/bin/ffprobe";

class SoundRealClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kFfmpeg) && fs::exists(kFfprobe))
        << "ffmpeg and ffprobe are needed (scripts/packages-test.txt)";
  }

  // What ffmpeg decodes from `file` (written into the test's folder), as
  // 16-bit samples. Frames it refuses count as decoding errors, which must
  // not end the run with a failure status, whatever their share.
  Samples ffmpeg_samples(const std::string& name, const Bytes& file) {
    grim::test::write_file(dir_ / name, file);
    const auto run = grim::test::run_program(
        kFfmpeg, {"-v", "quiet", "-max_error_rate", "1", "-i", name, "-f", "s16le", "-ac", "1", "-y", "decoded.raw"},
        dir_.path());
    EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
    const Bytes raw = grim::test::read_file(dir_ / "decoded.raw");
    Samples samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    return samples;
  }

  std::string probe(const std::string& name, const std::string& entries) {
    const auto run = grim::test::run_program(
        kFfprobe, {"-v", "error", "-show_entries", entries, "-of", "default=nw=1", name}, dir_.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  // Decodes `data` and compares with ffmpeg's decoding of Soundsift's file.
  // ffmpeg leaves out the frames whose filter is none of the five, where the
  // decoder gives 28 samples of silence, so those frames are taken out first.
  void expect_same_as_ffmpeg(const Bytes& data, const std::string& what) {
    Samples ours;
    decode_vag(data, ours);
    ASSERT_EQ(ours.size(), vag_sample_count(data.size())) << what;
    const Samples theirs = ffmpeg_samples("sound.vag", fixtures::soundsift_vag_file(data, 22050));
    const Samples expected = fixtures::without_unknown_filter_frames(data, ours);
    ASSERT_EQ(theirs.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(theirs[i], expected[i]) << what << ": sample " << i << " of " << expected.size();
  }

  grim::test::TempDir dir_;
};

TEST_F(SoundRealClient, RandomFramesDecodeAsFfmpegDecodesThem) {
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::size_t> frames(1, 300);
  for (int file = 0; file < 24; ++file) {
    Bytes data = fixtures::random_frames(random, frames(random));
    // Half the files keep to the five filters, so that long runs of
    // predicted samples are compared too; the others take any byte.
    if (file % 2 == 0)
      for (std::size_t at = 0; at < data.size(); at += 16)
        data[at] = static_cast<std::uint8_t>((data[at] >> 4) % 5 << 4 | (data[at] & 15));
    // A trailing part of a frame is not decoded by either.
    if (file % 3 == 0) data.resize(data.size() + static_cast<std::size_t>(file % 16), 0x42);
    expect_same_as_ffmpeg(data, "file " + std::to_string(file));
  }
}

TEST_F(SoundRealClient, EveryFilterAndShiftWithEveryFlag) {
  std::mt19937 random(7);
  Bytes data;
  for (unsigned filter = 0; filter < 16; ++filter) {
    for (unsigned shift = 0; shift < 16; ++shift) {
      // A frame that leaves a history behind, then the frame under test.
      append(data, vag_frame(3, 4, 0, {7, 1, 12, 3}));
      Bytes frame = fixtures::random_frames(random, 1);
      frame[0] = static_cast<std::uint8_t>(filter << 4 | shift);
      frame[1] = static_cast<std::uint8_t>(filter * 16 + shift);  // every flag byte once
      append(data, frame);
    }
  }
  expect_same_as_ffmpeg(data, "every filter and shift");
}

TEST_F(SoundRealClient, ClampingExtremes) {
  Bytes data;
  for (unsigned filter = 1; filter < 5; ++filter) {
    // Full scale one way, then the other, then a decay from the huge history.
    for (int k = 0; k < 6; ++k) append(data, vag_frame(filter, 0, 0, {7}));
    for (int k = 0; k < 6; ++k) append(data, vag_frame(filter, 0, 0, {8}));
    for (int k = 0; k < 3; ++k) append(data, vag_frame(filter, 12, 0, {0}));
    // Swings at about the filter's own pitch, as far as the nibbles go.
    for (int k = 0; k < 8; ++k) append(data, vag_frame(filter, 0, 0, {7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8}));
    for (int k = 0; k < 2; ++k) append(data, vag_frame(filter, 0, 0, {8}));
    append(data, vag_frame(0, 0, 0, {7}));
  }
  expect_same_as_ffmpeg(data, "extremes");
}

TEST_F(SoundRealClient, SoundsiftFixtureSoundsDecodeAsFfmpegDecodesThem) {
  expect_same_as_ffmpeg(soundsift::fixtures::vag_square_wave(40), "square wave");
  Bytes looped;
  for (const std::uint8_t flags : {0, 6, 2, 2, 3, 0, 7}) append(looped, vag_frame(2, 9, flags, {1, 5, 14, 9, 3}));
  expect_same_as_ffmpeg(looped, "looped, with an end mark");
}

TEST_F(SoundRealClient, EncodedSoundDecodesAsFfmpegDecodesIt) {
  Samples sound = fixtures::sine_sweep(9000, 22050, 50, 9000, 32000);
  sound.resize(sound.size() + 5000, 0);  // then silence, where the filters decay
  for (const std::optional<SampleLoop> loop : {std::optional<SampleLoop>{}, std::optional<SampleLoop>{{280, 8400}}}) {
    VagEncoding encoded;
    EncodeFault fault;
    ASSERT_TRUE(encode_vag(sound, loop, encoded, fault)) << "fault " << static_cast<int>(fault.error);
    expect_same_as_ffmpeg(encoded.data, loop ? "encoded with a loop" : "encoded");
  }
}

TEST_F(SoundRealClient, WavReadsBackAsTheSameSamples) {
  std::mt19937 random(99);
  const Bytes data = fixtures::random_frames(random, 200);
  Samples samples;
  decode_vag(data, samples);
  for (const std::optional<SampleLoop> loop : {std::optional<SampleLoop>{}, std::optional<SampleLoop>{{56, 280}}}) {
    for (const std::uint32_t rate : {11025u, 44100u}) {
      const Bytes wav = make_wav(samples, rate, loop);
      EXPECT_EQ(ffmpeg_samples("sound.wav", wav), samples) << rate;
      EXPECT_EQ(probe("sound.wav", "stream=codec_name,sample_rate,channels"),
                "codec_name=pcm_s16le\nsample_rate=" + std::to_string(rate) + "\nchannels=1\n");
    }
  }
}

TEST_F(SoundRealClient, Mp2LengthIsWhatFfmpegDecodes) {
  for (const fixtures::Mp2Case& c : fixtures::mp2_cases()) {
    const Bytes data = fixtures::mp2_frames(c.spec, 7);
    Mp2Length length;
    ASSERT_EQ(mp2_length(data, length), Mp2Error::none) << c.what;
    EXPECT_EQ(ffmpeg_samples("sound.mp2", data).size(), length.samples) << c.what;
    EXPECT_EQ(probe("sound.mp2", "stream=sample_rate"), "sample_rate=" + std::to_string(length.rate) + "\n") << c.what;
  }
}

#endif  // !defined(_WIN32)

}  // namespace
}  // namespace vag
