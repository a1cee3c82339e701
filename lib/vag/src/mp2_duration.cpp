#include "vag/mp2_duration.h"

#include "bytes/byte_fields.h"

namespace vag {

namespace {

constexpr std::size_t kHeaderBytes = 4;

// kbit/s by bitrate index (1 to 14) for layer II.
constexpr std::uint32_t kMpeg1Bitrates[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr std::uint32_t kMpeg2Bitrates[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::uint32_t kMpeg1Rates[3] = {44100, 48000, 32000};
constexpr std::uint32_t kMpeg2Rates[3] = {22050, 24000, 16000};

struct FrameHeader {
  bool mpeg1 = false;
  std::uint32_t rate = 0;
  std::uint32_t bytes = 0;  // the whole frame, header included
};

// Reads the header at the start of `bytes`; the fault when it is not a
// layer II frame header that can be walked.
Mp2Error read_header(std::span<const std::uint8_t> bytes, FrameHeader& header) {
  if (bytes.size() < kHeaderBytes) return Mp2Error::too_short;
  const std::uint32_t word = grim::load_be32(bytes);
  const std::uint32_t sync = word >> 21;
  const std::uint32_t version = (word >> 19) & 3;  // 3: MPEG-1, 2: MPEG-2
  const std::uint32_t layer = (word >> 17) & 3;    // 2: layer II
  const std::uint32_t bitrateIndex = (word >> 12) & 15;
  const std::uint32_t rateIndex = (word >> 10) & 3;
  const std::uint32_t padding = (word >> 9) & 1;
  if (sync != 0x7FF) return Mp2Error::no_sync;
  if (version != 3 && version != 2) return Mp2Error::not_mpeg1_or_2;
  if (layer != 2) return Mp2Error::not_layer2;
  if (bitrateIndex == 0) return Mp2Error::free_format;
  if (bitrateIndex == 15) return Mp2Error::bad_bitrate_index;
  if (rateIndex == 3) return Mp2Error::bad_rate_index;
  header.mpeg1 = version == 3;
  header.rate = header.mpeg1 ? kMpeg1Rates[rateIndex] : kMpeg2Rates[rateIndex];
  const std::uint32_t kbps = header.mpeg1 ? kMpeg1Bitrates[bitrateIndex] : kMpeg2Bitrates[bitrateIndex];
  header.bytes = 144 * kbps * 1000 / header.rate + padding;
  return Mp2Error::none;
}

}  // namespace

Mp2Error mp2_length(std::span<const std::uint8_t> data, Mp2Length& length) {
  FrameHeader first;
  if (const Mp2Error fault = read_header(data, first); fault != Mp2Error::none) return fault;
  length = Mp2Length{.rate = first.rate};
  std::uint64_t at = 0;
  for (FrameHeader frame = first;;) {
    if (frame.bytes > data.size() - at) break;  // a cut last frame
    at += frame.bytes;
    ++length.frames;
    if (read_header(data.subspan(at), frame) != Mp2Error::none || frame.mpeg1 != first.mpeg1 ||
        frame.rate != first.rate)
      break;
  }
  length.samples = length.frames * kMp2FrameSamples;
  length.bytes = at;
  return Mp2Error::none;
}

}  // namespace vag
