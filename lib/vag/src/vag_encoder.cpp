/*
 * Compresses 16-bit samples into VAG frames by trying every filter and shift on each frame.
 * encode_vag checks the input and moves the loop onto frame boundaries; try_filter then builds
 * each candidate nibble by nibble through nearest_nibble, and the one with the least squared error
 * is packed by frame_bytes. Frames must be encoded in order, because each predicts from the
 * History that the packed frames before it leave in a decoder.
 */
#include "vag/vag_encoder.h"

#include <array>
#include <limits>

#include "vag_frame.h"

namespace vag {

namespace {

using adpcm::kFrameBytes;
using adpcm::kFrameSamples;

constexpr unsigned kMaxShift = 12;  // larger shifts only repeat smaller steps

struct FrameChoice {
  std::uint64_t error = std::numeric_limits<std::uint64_t>::max();
  unsigned filter = 0;
  unsigned shift = 0;
  std::array<unsigned, kFrameSamples> nibbles{};
};

// The four-bit sample (as 0..15) whose decoded value from `predicted` comes
// closest to `target`. Clamping can make a larger step the better one, so the
// neighbours of the rounded choice are tried as well.
unsigned nearest_nibble(std::int64_t target, std::int64_t predicted, unsigned shift, std::uint64_t& squared_error,
                        std::int64_t& unclamped) {
  // From 4096 at shift 0 down to 1 at shift 12, always a whole number, so nibble times step is
  // exactly what scaled_nibble returns.
  const std::int64_t step = std::int64_t{1} << (kMaxShift - shift);
  const std::int64_t difference = target - predicted;
  // Rounded to the nearest step, halves away from zero.
  std::int64_t rounded = (difference >= 0 ? difference + step / 2 : difference - step / 2) / step;
  rounded = std::clamp<std::int64_t>(rounded, -8, 7);
  std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
  unsigned chosen = 0;
  // With target 32767, predicted 32760 and step 4096, rounding picks 0 and misses by 7, while 1
  // overshoots, is clamped to 32767 and misses by nothing.
  for (std::int64_t value = std::max<std::int64_t>(rounded - 1, -8); value <= std::min<std::int64_t>(rounded + 1, 7);
       ++value) {
    const unsigned nibble = static_cast<unsigned>(value & 15);
    const std::int64_t sample = adpcm::scaled_nibble(nibble, shift) + predicted;
    const std::int64_t miss = target - adpcm::clamp16(sample);
    const auto squared = static_cast<std::uint64_t>(miss * miss);
    if (squared < best) {
      best = squared;
      chosen = nibble;
      // The caller needs the value before clamping, since that is what the decoder keeps in its
      // history.
      unclamped = sample;
    }
  }
  squared_error = best;
  return chosen;
}

// Tries one filter and shift on the frame's samples from `history`; keeps it
// in `best` when it beats what is there.
void try_filter(std::span<const std::int16_t, kFrameSamples> target, const adpcm::History& history, unsigned filter,
                unsigned shift, FrameChoice& best) {
  // Works on a copy, so every trial of a frame starts from the same history.
  adpcm::History state = history;
  FrameChoice trial{.error = 0, .filter = filter, .shift = shift};
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    const std::int64_t predicted = adpcm::prediction(state, static_cast<int>(filter));
    std::uint64_t squared = 0;
    std::int64_t sample = 0;
    trial.nibbles[i] = nearest_nibble(target[i], predicted, shift, squared, sample);
    trial.error += squared;
    // The error can only grow, so a trial that has reached the best one is dropped early; on a tie
    // the earlier filter and shift stay.
    if (trial.error >= best.error) return;
    adpcm::push(state, sample);
  }
  best = trial;
}

// The earlier sample of each pair goes into the low nibble, the order in which decode_frame takes
// them out.
std::array<std::uint8_t, kFrameBytes> frame_bytes(const FrameChoice& choice, std::uint8_t flags) {
  std::array<std::uint8_t, kFrameBytes> frame{};
  frame[0] = static_cast<std::uint8_t>(choice.filter << 4 | choice.shift);
  frame[1] = flags;
  for (std::size_t i = 0; i < kFrameSamples; i += 2)
    frame[2 + i / 2] = static_cast<std::uint8_t>(choice.nibbles[i + 1] << 4 | choice.nibbles[i]);
  return frame;
}

// The loop moved onto frame boundaries; the fault when it cannot be.
EncodeError frame_loop(const SampleLoop& loop, std::size_t sample_count, std::uint64_t frames, SampleLoop& placed) {
  if (loop.start >= loop.end || loop.end > sample_count) return EncodeError::loop_outside_sound;
  const auto nearest_boundary = [](std::uint64_t sample) {
    return (sample + kFrameSamples / 2) / kFrameSamples * kFrameSamples;
  };
  const std::uint64_t start = nearest_boundary(loop.start);
  // A loop that runs to the end of the sound takes in the padded last frame: 90 samples fill 4
  // frames, so it ends at 112, where rounding would cut it back to 84.
  const std::uint64_t end = loop.end == sample_count ? frames * kFrameSamples : nearest_boundary(loop.end);
  // The first and last frame of a loop carry different flags, so it needs at least two frames; in
  // a single one frame_flags would mark the start and never the end.
  if (end < start + 2 * kFrameSamples) return EncodeError::loop_too_short;
  placed = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
  return EncodeError::none;
}

// Without a loop the last frame gets the end bit alone, which vag_loop does not take for a loop.
// No case returns all three bits, as that would silence the frame and reset the history.
std::uint8_t frame_flags(std::uint64_t frame, std::uint64_t frames, const std::optional<SampleLoop>& loop) {
  if (!loop) return frame + 1 == frames ? adpcm::kFlagLoopEnd : 0;
  const std::uint64_t first = loop->start / kFrameSamples;
  // The loop's end is exclusive: 56 to 168 covers frames 2 to 5.
  const std::uint64_t last = loop->end / kFrameSamples - 1;
  if (frame == first) return adpcm::kFlagLoopStart | adpcm::kFlagLoopRepeat;
  if (frame == last) return adpcm::kFlagLoopEnd | adpcm::kFlagLoopRepeat;
  if (frame > first && frame < last) return adpcm::kFlagLoopRepeat;
  return 0;
}

}  // namespace

bool encode_vag(std::span<const std::int16_t> samples, const std::optional<SampleLoop>& loop, VagEncoding& encoded,
                EncodeFault& fault) {
  fault = EncodeFault{.sample_count = samples.size(), .loop = loop.value_or(SampleLoop{})};
  if (samples.size() > kVagMaxSamples) {
    fault.error = EncodeError::too_many_samples;
    return false;
  }
  const std::uint64_t frames = (samples.size() + kFrameSamples - 1) / kFrameSamples;
  std::optional<SampleLoop> placed;
  if (loop) {
    placed.emplace();
    fault.error = frame_loop(*loop, samples.size(), frames, *placed);
    if (fault.error != EncodeError::none) return false;
  }

  // The output is first touched here, so a refused input leaves `encoded` as it was.
  encoded.data.assign(frames * kFrameBytes, 0);
  encoded.loop = placed;
  adpcm::History history;
  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    std::array<std::int16_t, kFrameSamples> target{};  // silence past the end
    const std::size_t first = frame * kFrameSamples;
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(first),
              samples.begin() + static_cast<std::ptrdiff_t>(std::min(first + kFrameSamples, samples.size())),
              target.begin());
    FrameChoice best;
    for (unsigned filter = 0; filter < adpcm::kFilterCount; ++filter)
      for (unsigned shift = 0; shift <= kMaxShift; ++shift) try_filter(target, history, filter, shift, best);
    const auto bytes = frame_bytes(best, frame_flags(frame, frames, placed));
    std::copy(bytes.begin(), bytes.end(), encoded.data.begin() + static_cast<std::ptrdiff_t>(frame * kFrameBytes));
    std::array<std::int16_t, kFrameSamples> decoded{};
    // Run only to advance `history` to the decoder's state after this frame; the decoded samples
    // are dropped.
    adpcm::decode_frame(bytes, history, decoded);
  }
  return true;
}

}  // namespace vag
