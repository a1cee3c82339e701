/*
 * Decodes VAG frames into PCM samples, then finds the loop in a second pass over the flag bytes.
 * decode_vag runs decode_frame over the frames in order with one shared History, because each
 * sample is predicted from earlier ones, across frame borders too; a frame cannot be decoded alone
 * or out of turn.
 */
#include "grimkit/vag_adpcm.h"

#include <algorithm>

#include "vag_frame.h"

namespace grimkit {

namespace {

std::size_t whole_frames(std::span<const std::uint8_t> data) { return data.size() / kVagFrameBytes; }

// Decodes one frame into 28 samples.
void decode_frame(std::span<const std::uint8_t, kVagFrameBytes> frame, vag::History& history,
                  std::span<std::int16_t, kVagFrameSamples> out) {
  const unsigned shift = frame[0] & 0x0F;
  const unsigned filter = frame[0] >> 4;
  // Both cases give 28 silent samples, which keeps sample positions in step with frames. Only an
  // end mark with a known filter clears the history; an unknown filter leaves it as it was.
  if (filter >= vag::kFilterCount || vag::is_end_mark(frame[1])) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    if (filter < vag::kFilterCount) history = {};
    return;
  }
  for (std::size_t i = 0; i < kVagFrameSamples; ++i) {
    const std::uint8_t pair = frame[2 + i / 2];
    // The low half comes first: byte 2 holds samples 0 and 1, byte 15 samples 26 and 27.
    const unsigned nibble = i % 2 == 0 ? pair & 0x0F : pair >> 4;
    const std::int64_t sample = vag::scaled_nibble(nibble, shift) + vag::prediction(history, static_cast<int>(filter));
    out[i] = vag::clamp16(sample);
    // The history is given the sample before clamping, not the value written to out.
    vag::push(history, sample);
  }
}

}  // namespace

std::uint64_t vag_sample_count(std::uint64_t data_bytes) {
  // Dividing first drops a partial frame: 40 bytes hold 2 frames, so 56 samples.
  return data_bytes / kVagFrameBytes * kVagFrameSamples;
}

std::optional<SampleLoop> vag_loop(std::span<const std::uint8_t> data) {
  const std::size_t frames = whole_frames(data);
  std::uint64_t start = 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::uint8_t flags = data[frame * kVagFrameBytes + 1];
    if (vag::is_end_mark(flags)) continue;
    // The latest start mark wins, and without one the loop starts at 0. Testing it before the end
    // lets a single frame be a whole loop.
    if (flags & vag::kFlagLoopStart) start = frame * kVagFrameSamples;
    const std::uint8_t endAndRepeat = vag::kFlagLoopEnd | vag::kFlagLoopRepeat;
    // An end flag without the repeat flag marks no loop, and the search goes on.
    if ((flags & endAndRepeat) == endAndRepeat) {
      // One past the last sample: a loop ending in frame 3 has end 4 * 28 = 112.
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
  vag::History history;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    decode_frame(data.subspan(frame * kVagFrameBytes).first<kVagFrameBytes>(), history,
                 std::span(samples).subspan(frame * kVagFrameSamples).first<kVagFrameSamples>());
  }
  return vag_loop(data);
}

}  // namespace grimkit
