/*
 * Turns VAG frames back into 16-bit samples and finds the loop that their flag bytes mark.
 * decode_vag passes the frames in order through adpcm::decode_frame with one History carried
 * across them, then returns what vag_loop reads from the same bytes. A trailing piece shorter than
 * a frame is ignored throughout.
 */
#include "vag/vag_adpcm.h"

#include "vag_frame.h"

namespace vag {

namespace {

std::size_t whole_frames(std::span<const std::uint8_t> data) { return data.size() / kVagFrameBytes; }

}  // namespace

std::uint64_t vag_sample_count(std::uint64_t data_bytes) { return data_bytes / kVagFrameBytes * kVagFrameSamples; }

std::optional<SampleLoop> vag_loop(std::span<const std::uint8_t> data) {
  const std::size_t frames = whole_frames(data);
  std::uint64_t start = 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::uint8_t flags = data[frame * kVagFrameBytes + 1];
    // An end mark also has the end and repeat bits, so without this skip it would pass for a loop
    // end.
    if (adpcm::is_end_mark(flags)) continue;
    // The latest start wins, or sample 0 without one: flags 6 in frame 2 and 3 in frame 5 give 56
    // to 168.
    if (flags & adpcm::kFlagLoopStart) start = frame * kVagFrameSamples;
    const std::uint8_t endAndRepeat = adpcm::kFlagLoopEnd | adpcm::kFlagLoopRepeat;
    if ((flags & endAndRepeat) == endAndRepeat) {
      const std::uint64_t end = (frame + 1) * std::uint64_t{kVagFrameSamples};
      // SampleLoop counts in 32 bits; data of more than 2.4 GB could mark a
      // loop beyond that, which no WAV file could hold anyway.
      if (end > UINT32_MAX) return std::nullopt;
      return SampleLoop{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
    }
  }
  return std::nullopt;
}

std::optional<SampleLoop> decode_vag(std::span<const std::uint8_t> data, std::vector<std::int16_t>& samples) {
  const std::size_t frames = whole_frames(data);
  samples.resize(frames * kVagFrameSamples);
  adpcm::History history;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    adpcm::decode_frame(data.subspan(frame * kVagFrameBytes).first<kVagFrameBytes>(), history,
                      std::span(samples).subspan(frame * kVagFrameSamples).first<kVagFrameSamples>());
  }
  return vag_loop(data);
}

}  // namespace vag
