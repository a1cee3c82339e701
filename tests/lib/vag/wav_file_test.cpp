// WAV files as make_wav() writes them, field by field.
#include <gtest/gtest.h>

#include "bytes/byte_fields.h"
#include "vag/vag_adpcm.h"
#include "vag_fixtures.h"

namespace vag {
namespace {

using fixtures::Bytes;
using fixtures::Samples;

// Four bytes as text; the caller makes sure that the file reaches that far.
std::string tag_at(const Bytes& file, std::size_t at) {
  return std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Checks the first 36 bytes, which are the same with and without a loop: the RIFF header of 12 and
// a fmt chunk of 8 + 16.
void expect_fmt(const Bytes& wav, std::uint32_t rate) {
  EXPECT_EQ(tag_at(wav, 0), "RIFF");
  // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
  EXPECT_EQ(grim::load_le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(tag_at(wav, 8), "WAVE");
  EXPECT_EQ(tag_at(wav, 12), "fmt ");
  EXPECT_EQ(grim::load_le32(wav, 16), 16u);
  EXPECT_EQ(grim::load_le16(wav, 20), 1u) << "PCM";
  EXPECT_EQ(grim::load_le16(wav, 22), 1u) << "mono";
  EXPECT_EQ(grim::load_le32(wav, 24), rate);
  EXPECT_EQ(grim::load_le32(wav, 28), rate * 2) << "bytes per second";
  EXPECT_EQ(grim::load_le16(wav, 32), 2u) << "bytes per sample frame";
  EXPECT_EQ(grim::load_le16(wav, 34), 16u) << "bits per sample";
}

// Checks that the data chunk begins at the given offset, holds exactly these samples and ends the
// file.
void expect_data(const Bytes& wav, std::size_t at, const Samples& samples) {
  EXPECT_EQ(tag_at(wav, at), "data");
  ASSERT_EQ(grim::load_le32(wav, at + 4), samples.size() * 2);
  // Both size checks are ASSERTs so that the loop below cannot read behind the file.
  ASSERT_EQ(wav.size(), at + 8 + samples.size() * 2) << "data is the last chunk";
  for (std::size_t i = 0; i < samples.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>(grim::load_le16(wav, at + 8 + 2 * i)), samples[i]) << i;
}

TEST(MakeWav, PlainSoundHasFmtAndData) {
  const Samples samples = {0, 1, -1, 32767, -32768, 0x1234};
  const Bytes wav = make_wav(samples, 22050, std::nullopt);
  ASSERT_EQ(wav.size(), 44u + 12);
  EXPECT_EQ(wav.size(), wav_file_size(samples.size(), false));
  expect_fmt(wav, 22050);
  expect_data(wav, 36, samples);
  // Little-endian samples: 0x1234 is stored 34 12, -32768 as 00 80.
  EXPECT_EQ(wav[44 + 10], 0x34);
  EXPECT_EQ(wav[44 + 11], 0x12);
  EXPECT_EQ(wav[44 + 9], 0x80);
}

TEST(MakeWav, LoopGoesIntoASmplChunkBeforeTheData) {
  const Samples samples(112, 7);
  const Bytes wav = make_wav(samples, 44100, SampleLoop{28, 84});
  // The loop adds 68 bytes: a chunk header of 8, nine fields of 4 and one loop record of 24. The
  // 112 samples take 224.
  ASSERT_EQ(wav.size(), 44u + 68 + 224);
  EXPECT_EQ(wav.size(), wav_file_size(samples.size(), true));
  expect_fmt(wav, 44100);
  const std::size_t smpl = 36;
  EXPECT_EQ(tag_at(wav, smpl), "smpl");
  EXPECT_EQ(grim::load_le32(wav, smpl + 4), 60u);
  struct Field {
    const char* name;
    std::uint32_t value;
  };
  // The fields in file order. The period is a whole number, 1000000000 / 44100 = 22675, and the
  // end is 83 because smpl counts the last sample in, while SampleLoop's end of 84 is exclusive.
  const Field fields[] = {
      {"manufacturer", 0},
      {"product", 0},
      {"sample period, ns", 1000000000u / 44100},
      {"MIDI unity note", 60},
      {"pitch fraction", 0},
      {"SMPTE format", 0},
      {"SMPTE offset", 0},
      {"loops", 1},
      {"sampler data", 0},
      {"loop identifier", 0},
      {"loop type: forward", 0},
      {"start", 28},
      {"end: the last sample in the loop", 83},
      {"fraction", 0},
      {"play count: without end", 0},
  };
  // Reads one field after another, so the table must have no gaps: fifteen fields of 4 bytes bring
  // the position to 8 + 60 = 68.
  grim::FieldReader reader(wav, smpl + 8);
  for (const Field& field : fields) EXPECT_EQ(reader.le32(), field.value) << field.name;
  EXPECT_EQ(reader.position(), smpl + 68);
  expect_data(wav, smpl + 68, samples);
}

TEST(MakeWav, EmptySoundAndRateZero) {
  // The loop chunk is written even though there are no samples for it to lie in, and rate 0 must
  // not be divided by.
  const Bytes wav = make_wav({}, 0, SampleLoop{0, 28});
  ASSERT_EQ(wav.size(), 44u + 68);
  expect_fmt(wav, 0);
  // The period is the third field, 8 bytes into the body and so 16 into the chunk.
  EXPECT_EQ(grim::load_le32(wav, 36 + 16), 0u) << "no sample period without a rate";
  expect_data(wav, 36 + 68, {});
}

TEST(MakeWav, SizeLimitOfTheRiffField) {
  // 44 bytes of headers and 2 bytes a sample: the largest sound that fits.
  const std::uint64_t largest = (kWavMaxFileSize - 44) / 2;
  // A file of 44 + 2n bytes has an even size and the limit is odd, so the largest sound stops one
  // byte short.
  EXPECT_EQ(wav_file_size(largest, false), kWavMaxFileSize - 1);
  EXPECT_GT(wav_file_size(largest + 1, false), kWavMaxFileSize);
  // The 68 bytes of a loop chunk push the same sound over the limit.
  EXPECT_GT(wav_file_size(largest, true), kWavMaxFileSize);
  // The result, 15032385524, does not fit 32 bits: sizes must be worked out in 64 bits to be
  // compared with the limit at all.
  EXPECT_EQ(wav_file_size(vag_sample_count(0xFFFFFFFFu), false), 44 + 2 * (0xFFFFFFFFull / 16 * 28));
}

}  // namespace
}  // namespace vag
