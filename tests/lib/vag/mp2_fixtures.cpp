/*
 * Packs a frame description into the 4 header bytes, then extends them with zeros to the frame's
 * computed size. Runs of frames are built from that single frame. The case list states sizes and
 * rates as plain numbers, so tests can check this arithmetic as well as the code under test.
 */
#include "mp2_fixtures.h"

#include <stdexcept>

namespace vag::fixtures {

namespace {

// Indexed by the raw header field. The zeros at 0 and 15 mark indices that give no bitrate, as the
// last zero of the rate tables does for rates.
const unsigned kMpeg1Kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
const unsigned kMpeg2Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
const unsigned kMpeg1Rates[4] = {44100, 48000, 32000, 0};
const unsigned kMpeg2Rates[4] = {22050, 24000, 16000, 0};

}  // namespace

Bytes header_only(const FrameSpec& spec) {
  // A raw version wins over the flag, which allows values that are neither MPEG-1 (3) nor MPEG-2
  // (2).
  const unsigned version = spec.version_bits.value_or(spec.mpeg1 ? 3 : 2);
  // sync (11 bits), version, layer, no CRC, bitrate, rate, padding, private,
  // channel mode, mode extension, copyright, original, emphasis.
  const std::uint32_t word = 0x7FFu << 21 | (version & 3) << 19 | (spec.layer_bits & 3) << 17 | 1u << 16 |
                             (spec.bitrate_index & 15) << 12 | (spec.rate_index & 3) << 10 |
                             (spec.padding ? 1u : 0u) << 9 | (spec.channel_mode & 3) << 6;
  // Highest byte first: the default description gives FF FD 44 C0.
  return {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
          static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

Bytes mp2_frame(const FrameSpec& spec) {
  // Raw versions 0 and 1 fall to the MPEG-2 tables, so such frames still get a size.
  const bool mpeg1 = spec.version_bits.value_or(spec.mpeg1 ? 3 : 2) == 3;
  const unsigned kbps = (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[spec.bitrate_index & 15];
  const unsigned rate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[spec.rate_index & 3];
  if (kbps == 0 || rate == 0) throw std::invalid_argument("mp2_frame: no frame size; use header_only");
  Bytes frame = header_only(spec);
  // The division rounds down: 144 * 128000 / 44100 = 417.96 gives 417, or 418 with padding.
  frame.resize(144 * kbps * 1000 / rate + (spec.padding ? 1 : 0), 0);
  return frame;
}

Bytes mp2_frames(const FrameSpec& spec, std::size_t count) {
  Bytes out;
  for (std::size_t k = 0; k < count; ++k) append(out, mp2_frame(spec));
  return out;
}

std::vector<Mp2Case> mp2_cases() {
  return {
      {"MPEG-1 64k 48kHz", {.bitrate_index = 4, .rate_index = 1}, 192, 48000},
      {"MPEG-1 128k 44.1kHz padded", {.bitrate_index = 8, .rate_index = 0, .padding = true}, 418, 44100},
      {"MPEG-1 128k 44.1kHz", {.bitrate_index = 8, .rate_index = 0}, 417, 44100},
      {"MPEG-1 384k 32kHz", {.bitrate_index = 14, .rate_index = 2}, 1728, 32000},
      {"MPEG-1 32k 44.1kHz", {.bitrate_index = 1, .rate_index = 0}, 104, 44100},
      {"MPEG-1 192k 48kHz stereo", {.bitrate_index = 10, .rate_index = 1, .channel_mode = 0}, 576, 48000},
      {"MPEG-2 8k 22.05kHz", {.mpeg1 = false, .bitrate_index = 1, .rate_index = 0}, 52, 22050},
      {"MPEG-2 160k 16kHz", {.mpeg1 = false, .bitrate_index = 14, .rate_index = 2}, 1440, 16000},
      {"MPEG-2 64k 24kHz padded", {.mpeg1 = false, .bitrate_index = 8, .rate_index = 1, .padding = true}, 385, 24000},
      {"MPEG-2 144k 22.05kHz", {.mpeg1 = false, .bitrate_index = 13, .rate_index = 0}, 940, 22050},
  };
}

}  // namespace vag::fixtures
