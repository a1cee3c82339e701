#pragma once

// MPEG audio frames built field by field: a 4-byte header and zero bytes,
// which a layer II decoder plays as silence (no bit allocation).

#include <cstdint>
#include <optional>
#include <vector>

#include "vag_fixtures.h"

namespace vag::fixtures {

struct FrameSpec {
  bool mpeg1 = true;                          // else MPEG-2
  std::optional<unsigned> version_bits = {};  // the raw 2-bit field, to override `mpeg1`
  unsigned bitrate_index = 4;
  unsigned rate_index = 1;
  bool padding = false;
  unsigned channel_mode = 3;  // mono
  unsigned layer_bits = 2;    // layer II
};

// The frame's header alone, and the whole frame: 144 * bitrate / rate bytes
// (plus the padding byte), the header included.
Bytes header_only(const FrameSpec& spec);
Bytes mp2_frame(const FrameSpec& spec);
Bytes mp2_frames(const FrameSpec& spec, std::size_t count);

// Frames of both versions with their sizes and rates worked out by hand.
struct Mp2Case {
  const char* what;
  FrameSpec spec;
  std::size_t frame_bytes;
  std::uint32_t rate;
};
std::vector<Mp2Case> mp2_cases();

}  // namespace vag::fixtures
