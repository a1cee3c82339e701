#pragma once

// VAG sound data: 16-byte ADPCM frames of 28 samples each (byte 0 shift and
// filter, byte 1 flags, then 28 four-bit samples), decoded into 16-bit PCM
// and written as a WAV file, with the frames' loop marks as a WAV loop.
//
// Every whole frame gives 28 samples, whatever it holds:
// - a frame whose flags have the three low bits set marks the end of the
//   sound: it plays as 28 samples of silence and the decoder's history starts
//   again from zero behind it;
// - a frame whose filter is not one of the five (high nibble 5 to 15) is no
//   sound either: 28 samples of silence, and the history goes on from the
//   frame before it as if the frame were not there.
// Shifts 13 to 15 are used as they come (arithmetic shifts, rounding toward
// minus infinity). Flag bits above the low three are ignored.
//
// Loops: bit 2 of the flags marks the frame where a loop starts, bits 0 and 1
// together (loop end, repeat) the frame where it ends and jumps back. The loop
// runs from the last start mark at or before the first end-and-repeat mark
// (the first sample when there is none) to the end of that frame. Frames that
// mark the end of the sound take no part. Without an end-and-repeat mark
// there is no loop.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vag {

inline constexpr std::size_t kVagFrameBytes = 16;
inline constexpr std::size_t kVagFrameSamples = 28;

// The loop the frames' flags mark: first sample and the sample after the last.
struct SampleLoop {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const SampleLoop&, const SampleLoop&) = default;
};

// Samples of `data_bytes` of VAG data: 28 for each whole frame (a trailing
// part of fewer than 16 bytes holds none).
std::uint64_t vag_sample_count(std::uint64_t data_bytes);

// The loop the flags of `data`'s whole frames mark, if any, without decoding
// the samples.
std::optional<SampleLoop> vag_loop(std::span<const std::uint8_t> data);

// Decodes every whole frame of `data` into `samples` (replacing what it held)
// and returns the loop the flags mark, if any.
std::optional<SampleLoop> decode_vag(std::span<const std::uint8_t> data,
                                     std::vector<std::int16_t>& samples);

// The size of the file make_wav() writes for `sample_count` samples, with or
// without a loop. A WAV file holds at most kWavMaxFileSize bytes (its RIFF
// size field is 32 bits wide).
inline constexpr std::uint64_t kWavMaxFileSize = 0xFFFFFFFFull + 8;
std::uint64_t wav_file_size(std::uint64_t sample_count, bool looped);

// A 16-bit PCM mono WAV file of `samples` at `rate` Hz, with a "smpl" chunk
// for `loop` when there is one. Chunks: "fmt ", then "smpl", then "data".
// The "smpl" chunk holds one forward loop (type 0, played without end) whose
// end field is, as the WAV format has it, the last sample inside the loop:
// loop.end - 1 (a loop has start < end). Empty when the file would be larger
// than kWavMaxFileSize.
std::vector<std::uint8_t> make_wav(std::span<const std::int16_t> samples, std::uint32_t rate,
                                   const std::optional<SampleLoop>& loop);

}  // namespace vag
