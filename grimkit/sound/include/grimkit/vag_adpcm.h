#pragma once

// VAG sound data: 16-byte ADPCM frames of 28 samples each (byte 0 shift and
// filter, byte 1 flags, then 28 four-bit samples), decoded into 16-bit PCM
// and written as a WAV file, with the frames' loop marks as a WAV loop.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace grimkit {

inline constexpr std::size_t kVagFrameBytes = 16;
inline constexpr std::size_t kVagFrameSamples = 28;

// The loop the frames' flags mark: first sample and the sample after the last.
struct SampleLoop {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Samples of `data_bytes` of VAG data: 28 for each whole frame (a trailing
// part of fewer than 16 bytes holds none).
std::uint64_t vag_sample_count(std::uint64_t data_bytes);

// Decodes every whole frame of `data` into `samples` (replacing what it held)
// and returns the loop the flags mark, if any.
std::optional<SampleLoop> decode_vag(std::span<const std::uint8_t> data,
                                     std::vector<std::int16_t>& samples);

// A 16-bit PCM mono WAV file of `samples` at `rate` Hz, with a "smpl" chunk
// for `loop` when there is one.
std::vector<std::uint8_t> make_wav(std::span<const std::int16_t> samples, std::uint32_t rate,
                                   const std::optional<SampleLoop>& loop);

}  // namespace grimkit
