#pragma once

// One sample step of VAG ADPCM, shared by the decoder and the encoder so that
// the encoder predicts from exactly the state the decoder will have.
//
// A frame's first byte holds the shift (low nibble) and the filter (high
// nibble); each four-bit sample n becomes
//   s = ((n << 12) >> shift) + (s1 * f0 + s2 * f1) / 64
// with the division truncating toward zero. The sample played is s clamped to
// 16 bits, but the history (s1, s2) keeps s unclamped. The five filters are
// stable and every frame's product of steps shrinks the state, so the history
// stays within a few million and the products within 32 bits; 64-bit
// arithmetic keeps even a hostile frame sequence clear of overflow.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vag/vag_adpcm.h"

namespace vag::adpcm {

inline constexpr std::size_t kFrameBytes = kVagFrameBytes;
inline constexpr std::size_t kFrameSamples = kVagFrameSamples;
inline constexpr int kFilterCount = 5;
inline constexpr int kFilterPairs[kFilterCount][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// Flag bits of a frame's second byte. All three together mark the end of the
// sound: that frame plays as silence and the history starts again from zero.
inline constexpr std::uint8_t kFlagLoopEnd = 0x01;
inline constexpr std::uint8_t kFlagLoopRepeat = 0x02;
inline constexpr std::uint8_t kFlagLoopStart = 0x04;
inline constexpr std::uint8_t kFlagEndMark = kFlagLoopEnd | kFlagLoopRepeat | kFlagLoopStart;

inline bool is_end_mark(std::uint8_t flags) { return (flags & kFlagEndMark) == kFlagEndMark; }

struct History {
  std::int64_t previous = 0;         // s1, unclamped
  std::int64_t before_previous = 0;  // s2, unclamped
};

// The part of the next sample that the filter predicts from the history.
inline std::int64_t prediction(const History& history, int filter) {
  const auto& pair = kFilterPairs[filter];
  return (history.previous * pair[0] + history.before_previous * pair[1]) / 64;
}

// The four-bit sample `nibble` (0..15, two's complement) scaled by `shift`:
// an arithmetic shift, so shifts past 12 round toward minus infinity.
inline std::int64_t scaled_nibble(unsigned nibble, unsigned shift) {
  const std::int64_t value = nibble >= 8 ? static_cast<std::int64_t>(nibble) - 16 : nibble;
  return (value * 4096) >> shift;
}

inline std::int16_t clamp16(std::int64_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<std::int16_t>(value);
}

// Takes the unclamped sample into the history.
inline void push(History& history, std::int64_t sample) {
  history.before_previous = history.previous;
  history.previous = sample;
}

// Decodes one frame into 28 samples, carrying `history` on. The decoder and
// the encoder both go through here.
inline void decode_frame(std::span<const std::uint8_t, kFrameBytes> frame, History& history,
                         std::span<std::int16_t, kFrameSamples> out) {
  const unsigned shift = frame[0] & 0x0F;
  const unsigned filter = frame[0] >> 4;
  if (filter >= kFilterCount || is_end_mark(frame[1])) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    if (filter < kFilterCount) history = {};
    return;
  }
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    const std::uint8_t pair = frame[2 + i / 2];
    const unsigned nibble = i % 2 == 0 ? pair & 0x0F : pair >> 4;
    const std::int64_t sample = scaled_nibble(nibble, shift) + prediction(history, static_cast<int>(filter));
    out[i] = clamp16(sample);
    push(history, sample);
  }
}

}  // namespace vag::adpcm
