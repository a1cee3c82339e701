#pragma once

// Encoding 16-bit PCM into VAG ADPCM frames, the inverse of decode_vag().
//
// Each frame of 28 samples takes the filter (of five) and shift (0 to 12)
// whose decoded samples come closest to the input (least squared error), each
// four-bit sample chosen as the nearest that the decoder will give from its
// state at that point. The state is carried by decoding each finished frame
// with the decoder itself, so the encoder predicts from exactly the samples
// a player will have. A last part of fewer than 28 samples is filled with
// silence to a whole frame.
//
// Flags: without a loop every frame has flags 0 but the last, which has 1
// (end, no repeat). A loop sets 6 (start, repeat) on its first frame, 2 on the
// frames inside and 3 (end, repeat) on its last, and the frames behind it
// have 0. Frames hold the loop, so its start and end are moved to the nearest
// frame boundary (an end at the sound's end stays at the end of the last
// frame); the loop must then span at least two frames, as a start and an end
// in one frame would read as the end mark (flags 7).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vag/vag_adpcm.h"

namespace vag {

struct VagEncoding {
  std::vector<std::uint8_t> data;  // whole 16-byte frames
  std::optional<SampleLoop> loop;  // the loop as the frames mark it
};

// The most samples VAG data of a 32-bit size can hold.
inline constexpr std::uint64_t kVagMaxSamples = 0xFFFFFFFFull / kVagFrameBytes * kVagFrameSamples;

// Why samples are not encoded.
enum class EncodeError : std::uint8_t {
  none,
  too_many_samples,    // more than kVagMaxSamples
  loop_outside_sound,  // not start < end <= the sample count
  loop_too_short,      // less than two frames once on frame boundaries
};

struct EncodeFault {
  EncodeError error = EncodeError::none;
  std::uint64_t sample_count = 0;  // the samples given
  SampleLoop loop;                 // the loop given
  friend bool operator==(const EncodeFault&, const EncodeFault&) = default;
};

// Encodes `samples` with `loop` (start < end <= samples.size()). False, with
// the fault in `fault`, for a loop outside the sound or too short, or more
// than kVagMaxSamples samples.
bool encode_vag(std::span<const std::int16_t> samples, const std::optional<SampleLoop>& loop, VagEncoding& encoded,
                EncodeFault& fault);

}  // namespace vag
