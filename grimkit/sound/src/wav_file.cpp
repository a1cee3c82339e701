// WAV files: 16-bit PCM mono, written with and read with a "smpl" loop.
#include "grimkit/vag_adpcm.h"

#include "common/byte_fields.h"
#include "wav_layout.h"

namespace grimkit {

using wav::tag;
using wav::kChunkHeaderBytes;
using wav::kFmtChunkBytes;
using wav::kSmplChunkBytes;

std::uint64_t wav_file_size(std::uint64_t sample_count, bool looped) {
  const std::uint64_t chunks = (kChunkHeaderBytes + kFmtChunkBytes) + (kChunkHeaderBytes + 2 * sample_count) +
                               (looped ? kChunkHeaderBytes + kSmplChunkBytes : 0);
  return 12 + chunks;
}

std::vector<std::uint8_t> make_wav(std::span<const std::int16_t> samples, std::uint32_t rate,
                                   const std::optional<SampleLoop>& loop) {
  const std::uint64_t fileSize = wav_file_size(samples.size(), loop.has_value());
  if (fileSize > kWavMaxFileSize) return {};
  std::vector<std::uint8_t> wav(fileSize);
  grim::FieldWriter out(wav);
  const std::uint64_t byteRate = std::uint64_t{rate} * 2;
  // RIFF header; fmt: PCM, mono, rate, bytes per second, bytes per sample, bits per sample.
  out.bytes(tag("RIFF")).le32(static_cast<std::uint32_t>(fileSize - 8)).bytes(tag("WAVE"));
  out.bytes(tag("fmt ")).le32(kFmtChunkBytes).le16(wav::kFormatPcm).le16(1).le32(rate).le32(static_cast<std::uint32_t>(byteRate))
      .le16(2).le16(16);
  if (loop) {
    // smpl: maker, product, sample period in ns, MIDI unity note, pitch fraction,
    // SMPTE format and offset, loop count, sampler data; the loop: identifier,
    // type 0 (forward), start, last sample, fraction, play count 0 (no end).
    const std::uint32_t period = rate == 0 ? 0 : 1000000000u / rate;
    out.bytes(tag("smpl")).le32(kSmplChunkBytes).le32(0).le32(0).le32(period).le32(60).le32(0).le32(0).le32(0)
        .le32(1).le32(0);
    out.le32(0).le32(0).le32(loop->start).le32(loop->end - 1).le32(0).le32(0);
  }
  out.bytes(tag("data")).le32(static_cast<std::uint32_t>(2 * samples.size()));
  for (const std::int16_t sample : samples) out.le16(static_cast<std::uint16_t>(sample));
  return wav;
}

}  // namespace grimkit
