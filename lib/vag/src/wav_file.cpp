// WAV files: 16-bit PCM mono, written with and read with a "smpl" loop.
#include <algorithm>
#include <iterator>

#include "bytes/byte_fields.h"
#include "platform/console.h"
#include "vag/vag_adpcm.h"
#include "vag/wav_reader.h"
#include "wav_layout.h"

namespace vag {

using wav::kChunkHeaderBytes;
using wav::kFmtChunkBytes;
using wav::kSmplChunkBytes;
using wav::tag;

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
  out.bytes(tag("fmt "))
      .le32(kFmtChunkBytes)
      .le16(wav::kFormatPcm)
      .le16(1)
      .le32(rate)
      .le32(static_cast<std::uint32_t>(byteRate))
      .le16(2)
      .le16(16);
  if (loop) {
    // smpl: maker, product, sample period in ns, MIDI unity note, pitch fraction,
    // SMPTE format and offset, loop count, sampler data; the loop: identifier,
    // type 0 (forward), start, last sample, fraction, play count 0 (no end).
    const std::uint32_t period = rate == 0 ? 0 : 1000000000u / rate;
    out.bytes(tag("smpl"))
        .le32(kSmplChunkBytes)
        .le32(0)
        .le32(0)
        .le32(period)
        .le32(60)
        .le32(0)
        .le32(0)
        .le32(0)
        .le32(1)
        .le32(0);
    out.le32(0).le32(0).le32(loop->start).le32(loop->end - 1).le32(0).le32(0);
  }
  out.bytes(tag("data")).le32(static_cast<std::uint32_t>(2 * samples.size()));
  for (const std::int16_t sample : samples) out.le16(static_cast<std::uint16_t>(sample));
  return wav;
}

namespace {

struct Chunk {
  std::span<const std::uint8_t> body;
  bool found = false;
};

bool same_tag(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t, 4> expected) {
  return bytes.size() >= 4 && std::equal(expected.begin(), expected.end(), bytes.begin());
}

// The tag as text for a message, other bytes than printable ASCII as "?".
std::string tag_text(std::span<const std::uint8_t> tag_bytes) {
  std::string text;
  for (const std::uint8_t c : tag_bytes.first(4)) text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return text;
}

bool fail(std::string& error, std::string reason) {
  error = std::move(reason);
  return false;
}

// The sub-format of an extensible "fmt " chunk that means PCM: 0x0001 and the
// fixed tail of the media sub-type identifiers.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

bool read_format(std::span<const std::uint8_t> fmt, std::uint32_t& rate, std::string& error) {
  if (fmt.size() < kFmtChunkBytes) return fail(error, "the \"fmt \" chunk is too short");
  grim::FieldReader fields(fmt);
  const std::uint16_t format = fields.le16();
  const std::uint16_t channels = fields.le16();
  rate = fields.le32();
  fields.skip(4);  // bytes per second: follows from the rest
  const std::uint16_t blockAlign = fields.le16();
  const std::uint16_t bits = fields.le16();
  if (format == kFormatExtensible) {
    // extension size, valid bits, channel mask, sub-format
    if (fmt.size() < 40 || !std::equal(std::begin(kPcmSubFormat), std::end(kPcmSubFormat), fmt.begin() + 24))
      return fail(error, "the extensible format is not PCM");
  } else if (format != wav::kFormatPcm) {
    return fail(error, grim::format_text("format 0x%04X is not PCM", static_cast<unsigned>(format)));
  }
  if (channels != 1) return fail(error, grim::format_text("%u channels; only mono is read", unsigned{channels}));
  if (bits != 16) return fail(error, grim::format_text("%u bits per sample; only 16 are read", unsigned{bits}));
  if (blockAlign != 2)
    return fail(error, grim::format_text("block align %u is not that of 16-bit mono", unsigned{blockAlign}));
  if (rate == 0) return fail(error, "sample rate 0");
  return true;
}

bool read_loop(std::span<const std::uint8_t> smpl, std::size_t sample_count, std::optional<SampleLoop>& loop,
               std::string& error) {
  if (smpl.size() < wav::kSmplHeaderBytes) return fail(error, "the \"smpl\" chunk is too short");
  const std::uint32_t loops = grim::load_le32(smpl, 28);
  if (loops == 0) return true;
  if (loops > 1) return fail(error, grim::format_text("%u loops; a sound holds one at most", loops));
  if (smpl.size() < wav::kSmplChunkBytes) return fail(error, "the \"smpl\" chunk is too short for its loop");
  // identifier, type, start, last sample
  grim::FieldReader fields(smpl, wav::kSmplHeaderBytes + 4);
  const std::uint32_t type = fields.le32();
  const std::uint32_t start = fields.le32();
  const std::uint32_t last = fields.le32();
  if (type != 0) return fail(error, grim::format_text("loop type %u is not a forward loop", type));
  if (start > last || last >= sample_count)
    return fail(error, grim::format_text("the loop from sample %u to %u is not inside the sound of %llu samples", start,
                                         last, static_cast<unsigned long long>(sample_count)));
  loop = SampleLoop{start, last + 1};
  return true;
}

}  // namespace

bool read_wav(std::span<const std::uint8_t> file, WavSound& sound, std::string& error) {
  if (file.size() < 12 || !same_tag(file, tag("RIFF")) || !same_tag(file.subspan(8), tag("WAVE")))
    return fail(error, "not a RIFF WAVE file");
  // A RIFF size too small to hold even "WAVE" is what a writer that cannot
  // seek back leaves there (0): the chunks then go to the end of the file.
  const std::uint64_t riffEnd = std::uint64_t{grim::load_le32(file, 4)} + 8;
  const std::size_t end = riffEnd >= 12 && riffEnd < file.size() ? static_cast<std::size_t>(riffEnd) : file.size();

  Chunk fmt, data, smpl;
  for (std::size_t at = 12; end - at >= kChunkHeaderBytes;) {
    const auto header = file.subspan(at, kChunkHeaderBytes);
    const std::uint32_t size = grim::load_le32(header, 4);
    at += kChunkHeaderBytes;
    if (size > end - at) return fail(error, "the \"" + tag_text(header) + "\" chunk runs past the end of the file");
    Chunk* known = same_tag(header, tag("fmt "))   ? &fmt
                   : same_tag(header, tag("data")) ? &data
                   : same_tag(header, tag("smpl")) ? &smpl
                                                   : nullptr;
    if (known) {
      if (known->found) return fail(error, "more than one \"" + tag_text(header) + "\" chunk");
      *known = {file.subspan(at, size), true};
    }
    at += size;
    if (size % 2 == 1 && at < end) ++at;  // chunks are padded to an even size
  }
  if (!fmt.found) return fail(error, "no \"fmt \" chunk");
  if (!data.found) return fail(error, "no \"data\" chunk");

  WavSound read;
  if (!read_format(fmt.body, read.rate, error)) return false;
  if (data.body.size() % 2 != 0)
    return fail(
        error, grim::format_text("the \"data\" chunk of %zu bytes is not a whole number of samples", data.body.size()));
  read.samples.resize(data.body.size() / 2);
  for (std::size_t i = 0; i < read.samples.size(); ++i)
    read.samples[i] = static_cast<std::int16_t>(grim::load_le16(data.body, 2 * i));
  if (smpl.found && !read_loop(smpl.body, read.samples.size(), read.loop, error)) return false;
  sound = std::move(read);
  return true;
}

}  // namespace vag
