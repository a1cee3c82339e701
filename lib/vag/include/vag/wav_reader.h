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
// RIFF chunk or of the file, whichever comes first (the file's end when the
// RIFF size is below 4, as writers that cannot seek back leave it); each must
// fit there.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vag/vag_adpcm.h"

namespace vag {

struct WavSound {
  std::vector<std::int16_t> samples;
  std::uint32_t rate = 0;
  std::optional<SampleLoop> loop;
  friend bool operator==(const WavSound&, const WavSound&) = default;
};

// Reads `file` into `sound`. False, with the reason in `error`, for anything
// but the form above.
bool read_wav(std::span<const std::uint8_t> file, WavSound& sound, std::string& error);

}  // namespace vag
