// WAV files: 16-bit PCM mono, written with and read with a "smpl" loop.
#include <algorithm>
#include <iterator>

#include "bytes/byte_fields.h"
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

bool fail(WavFault& fault, WavError error, std::uint64_t value = 0) {
  fault = WavFault{.error = error, .value = value};
  return false;
}

// A fault about the chunk whose header is `header`.
bool fail_chunk(WavFault& fault, WavError error, std::span<const std::uint8_t> header) {
  fault = WavFault{.error = error};
  std::copy_n(header.begin(), fault.tag.size(), fault.tag.begin());
  return false;
}

// The sub-format of an extensible "fmt " chunk that means PCM: 0x0001 and the
// fixed tail of the media sub-type identifiers.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

bool read_format(std::span<const std::uint8_t> fmt, std::uint32_t& rate, WavFault& fault) {
  if (fmt.size() < kFmtChunkBytes) return fail(fault, WavError::fmt_too_short);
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
      return fail(fault, WavError::extensible_not_pcm);
  } else if (format != wav::kFormatPcm) {
    return fail(fault, WavError::format_not_pcm, format);
  }
  if (channels != 1) return fail(fault, WavError::not_mono, channels);
  if (bits != 16) return fail(fault, WavError::not_16_bits, bits);
  if (blockAlign != 2) return fail(fault, WavError::wrong_block_align, blockAlign);
  if (rate == 0) return fail(fault, WavError::rate_zero);
  return true;
}

bool read_loop(std::span<const std::uint8_t> smpl, std::size_t sample_count, std::optional<SampleLoop>& loop,
               WavFault& fault) {
  if (smpl.size() < wav::kSmplHeaderBytes) return fail(fault, WavError::smpl_too_short);
  const std::uint32_t loops = grim::load_le32(smpl, 28);
  if (loops == 0) return true;
  if (loops > 1) return fail(fault, WavError::several_loops, loops);
  if (smpl.size() < wav::kSmplChunkBytes) return fail(fault, WavError::smpl_too_short_for_loop);
  // identifier, type, start, last sample
  grim::FieldReader fields(smpl, wav::kSmplHeaderBytes + 4);
  const std::uint32_t type = fields.le32();
  const std::uint32_t start = fields.le32();
  const std::uint32_t last = fields.le32();
  if (type != 0) return fail(fault, WavError::loop_not_forward, type);
  if (start > last || last >= sample_count) {
    fault = WavFault{.error = WavError::loop_outside_sound, .value = start, .loop_last = last, .sample_count = sample_count};
    return false;
  }
  loop = SampleLoop{start, last + 1};
  return true;
}

// The bytes of the chunk behind `header`, of which `left` are in the file: the
// size it declares, or for a "data" chunk of unknown size (0xFFFFFFFF, as a
// writer that streams to a pipe leaves it) the rest of the file.
std::size_t chunk_size(std::span<const std::uint8_t> header, std::uint32_t declared, std::size_t left) {
  constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
  if (declared == kUnknownSize && declared > left && same_tag(header, tag("data"))) return left;
  return declared;
}

}  // namespace

bool read_wav(std::span<const std::uint8_t> file, WavSound& sound, WavFault& fault) {
  if (file.size() < 12 || !same_tag(file, tag("RIFF")) || !same_tag(file.subspan(8), tag("WAVE")))
    return fail(fault, WavError::not_riff_wave);
  // A RIFF size too small to hold even "WAVE" is what a writer that cannot
  // seek back leaves there (0): the chunks then go to the end of the file.
  const std::uint64_t riffEnd = std::uint64_t{grim::load_le32(file, 4)} + 8;
  std::size_t end = riffEnd >= 12 && riffEnd < file.size() ? static_cast<std::size_t>(riffEnd) : file.size();

  Chunk fmt, data, smpl;
  for (std::size_t at = 12; at < end && file.size() - at >= kChunkHeaderBytes;) {
    const auto header = file.subspan(at, kChunkHeaderBytes);
    const std::uint32_t declared = grim::load_le32(header, 4);
    // A chunk that runs past the RIFF chunk's end but not past the file's
    // proves the RIFF size short: the chunks then go to the end of the file.
    const std::uint64_t whole = kChunkHeaderBytes + declared;
    if (whole > end - at && whole <= file.size() - at) end = file.size();
    if (end - at < kChunkHeaderBytes) break;  // a stray part of a header at the RIFF chunk's end
    at += kChunkHeaderBytes;
    const std::size_t size = chunk_size(header, declared, end - at);
    if (size > end - at) return fail_chunk(fault, WavError::chunk_past_end, header);
    Chunk* known = same_tag(header, tag("fmt "))   ? &fmt
                   : same_tag(header, tag("data")) ? &data
                   : same_tag(header, tag("smpl")) ? &smpl
                                                   : nullptr;
    if (known) {
      if (known->found) return fail_chunk(fault, WavError::repeated_chunk, header);
      *known = {file.subspan(at, size), true};
    }
    at += size;
    if (size % 2 == 1 && at < end) ++at;  // chunks are padded to an even size
  }
  if (!fmt.found) return fail(fault, WavError::no_fmt_chunk);
  if (!data.found) return fail(fault, WavError::no_data_chunk);

  WavSound read;
  if (!read_format(fmt.body, read.rate, fault)) return false;
  if (data.body.size() % 2 != 0) return fail(fault, WavError::data_not_whole_samples, data.body.size());
  read.samples.resize(data.body.size() / 2);
  for (std::size_t i = 0; i < read.samples.size(); ++i)
    read.samples[i] = static_cast<std::int16_t>(grim::load_le16(data.body, 2 * i));
  if (smpl.found && !read_loop(smpl.body, read.samples.size(), read.loop, fault)) return false;
  sound = std::move(read);
  return true;
}

}  // namespace vag
