#pragma once

// The length of MPEG audio (layer II) data, from its frame headers.
//
// A frame header is accepted when it has the 11-bit sync, MPEG version 1 or 2,
// layer II, a bitrate index from 1 to 14 (free format, 0, has no frame length
// to walk by) and a sample rate index from 0 to 2. A frame holds 1152 samples
// per channel and 144 * bitrate / rate bytes, plus one when the padding bit is
// set. The walk goes from frame to frame while each next header is accepted
// and has the first one's version and sample rate. It ends, counting only
// the whole frames before:
// - at a header that is not accepted or changes version or rate (a damaged
//   tail: the bytes from there on are not counted, and no resync is tried);
// - at a frame that runs past the end of the data (a truncated tail);
// - at the end of the data.
// `bytes` then tells how much of the data the counted frames cover.

#include <cstdint>
#include <span>

namespace vag {

inline constexpr std::uint32_t kMp2FrameSamples = 1152;

struct Mp2Length {
  std::uint64_t samples = 0;  // per channel, over every whole frame
  std::uint32_t rate = 0;     // Hz, from the first frame header
  std::uint64_t frames = 0;   // whole frames walked
  std::uint64_t bytes = 0;    // bytes of those frames, from the start of the data
};

// Why a frame header is not one that can be walked.
enum class Mp2Error : std::uint8_t {
  none,
  too_short,           // fewer than the 4 bytes of a header
  no_sync,
  not_mpeg1_or_2,
  not_layer2,
  free_format,         // bitrate index 0
  bad_bitrate_index,   // 15
  bad_rate_index,      // 3
};

// Walks the frame headers of `data` from its start. The fault of the first
// header when no valid frame header begins the data, else Mp2Error::none.
Mp2Error mp2_length(std::span<const std::uint8_t> data, Mp2Length& length);

}  // namespace vag
