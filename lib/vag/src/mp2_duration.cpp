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

// Reads the header at the start of `bytes`; false, with the reason, when it is
// not a layer II frame header that can be walked.
bool read_header(std::span<const std::uint8_t> bytes, FrameHeader& header, std::string& error) {
  if (bytes.size() < kHeaderBytes) {
    error = "too short for an MPEG audio frame header";
    return false;
  }
  const std::uint32_t word = grim::load_be32(bytes);
  const std::uint32_t sync = word >> 21;
  const std::uint32_t version = (word >> 19) & 3;  // 3: MPEG-1, 2: MPEG-2
  const std::uint32_t layer = (word >> 17) & 3;    // 2: layer II
  const std::uint32_t bitrateIndex = (word >> 12) & 15;
  const std::uint32_t rateIndex = (word >> 10) & 3;
  const std::uint32_t padding = (word >> 9) & 1;
  if (sync != 0x7FF) {
    error = "no MPEG audio frame sync";
    return false;
  }
  if (version != 3 && version != 2) {
    error = "not MPEG-1 or MPEG-2 audio";
    return false;
  }
  if (layer != 2) {
    error = "not layer II";
    return false;
  }
  if (bitrateIndex == 0 || bitrateIndex == 15) {
    error = bitrateIndex == 0 ? "free-format bitrate" : "bad bitrate index";
    return false;
  }
  if (rateIndex == 3) {
    error = "bad sample rate index";
    return false;
  }
  header.mpeg1 = version == 3;
  header.rate = header.mpeg1 ? kMpeg1Rates[rateIndex] : kMpeg2Rates[rateIndex];
  const std::uint32_t kbps = header.mpeg1 ? kMpeg1Bitrates[bitrateIndex] : kMpeg2Bitrates[bitrateIndex];
  header.bytes = 144 * kbps * 1000 / header.rate + padding;
  return true;
}

}  // namespace

bool mp2_length(std::span<const std::uint8_t> data, Mp2Length& length, std::string& error) {
  FrameHeader first;
  if (!read_header(data, first, error)) return false;
  length = Mp2Length{.rate = first.rate};
  std::uint64_t at = 0;
  std::string ignored;
  for (FrameHeader frame = first;;) {
    if (frame.bytes > data.size() - at) break;  // a cut last frame
    at += frame.bytes;
    ++length.frames;
    if (!read_header(data.subspan(at), frame, ignored) || frame.mpeg1 != first.mpeg1 || frame.rate != first.rate) break;
  }
  length.samples = length.frames * kMp2FrameSamples;
  length.bytes = at;
  return true;
}

}  // namespace vag
