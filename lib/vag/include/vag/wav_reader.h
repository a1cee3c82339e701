#pragma once

// Reading a WAV file of 16-bit PCM mono sound, with the loop of its "smpl"
// chunk: the files make_wav() writes and what sound editors save in that
// form.
//
// Accepted: a RIFF "WAVE" file whose "fmt " chunk says PCM (format 1, or the
// extensible format 0xFFFE with the PCM sub-format), one channel, 16 bits per
// sample and a sample rate above 0, and one "data" chunk of whole samples.
// A "smpl" chunk with no loop gives none; with one loop it must be a forward
// loop (type 0) inside the sound, its end field being the loop's last
// sample. Other chunks are skipped. Chunks are read up to the end of the
// RIFF chunk or of the file, whichever comes first, and each must fit there;
// bytes behind the RIFF chunk are ignored. The chunks go to the file's end
// instead when the RIFF size is below 4 (as writers that cannot seek back
// leave it) or when it is short of a chunk that the file holds whole. A
// "data" chunk of size 0xFFFFFFFF (the unknown size of a stream written to a
// pipe) holds the rest of the file.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vag/vag_adpcm.h"

namespace vag {

struct WavSound {
  std::vector<std::int16_t> samples;
  std::uint32_t rate = 0;
  std::optional<SampleLoop> loop;
  friend bool operator==(const WavSound&, const WavSound&) = default;
};

// Why a file is not read as a sound.
enum class WavError : std::uint8_t {
  none,
  not_riff_wave,
  chunk_past_end,          // tag: the chunk
  repeated_chunk,          // tag: the "fmt ", "data" or "smpl" chunk found twice
  no_fmt_chunk,
  no_data_chunk,
  fmt_too_short,
  extensible_not_pcm,
  format_not_pcm,          // value: the format
  not_mono,                // value: the channels
  not_16_bits,             // value: the bits per sample
  wrong_block_align,       // value: the block align
  rate_zero,
  data_not_whole_samples,  // value: the bytes of the "data" chunk
  smpl_too_short,
  several_loops,           // value: the loop count
  smpl_too_short_for_loop,
  loop_not_forward,        // value: the loop type
  loop_outside_sound,      // value: the loop's first sample; loop_last, sample_count
};

struct WavFault {
  WavError error = WavError::none;
  std::array<std::uint8_t, 4> tag{};
  std::uint64_t value = 0;
  std::uint32_t loop_last = 0;     // the last sample the loop field names
  std::uint64_t sample_count = 0;  // the samples of the "data" chunk
  friend bool operator==(const WavFault&, const WavFault&) = default;
};

// Reads `file` into `sound`. False, with the fault in `fault`, for anything
// but the form above.
bool read_wav(std::span<const std::uint8_t> file, WavSound& sound, WavFault& fault);

}  // namespace vag
