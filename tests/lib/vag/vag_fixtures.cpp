/*
 * Builds the inputs of the sound tests: single frames with chosen fields, random frames, whole
 * .vag files and sine tones. Encoded data is handled as plain bytes and decoded sound as 16-bit
 * samples, and the frame size constants tie the two together. The functions share no state; the
 * random generator belongs to the caller, whose seed decides the bytes.
 */
#include "vag_fixtures.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "sdt/sound_entry.h"

namespace vag::fixtures {

Bytes vag_frame(unsigned filter, unsigned shift, std::uint8_t flags, std::initializer_list<unsigned> nibbles) {
  // Filter and shift share one byte, four bits each, and an empty list would make the modulo below
  // divide by zero.
  if (filter > 15 || shift > 15 || nibbles.size() == 0) throw std::invalid_argument("vag_frame");
  std::vector<unsigned> all(nibbles);
  Bytes frame = {static_cast<std::uint8_t>(filter << 4 | shift), flags};
  // Two samples go into a byte, the earlier one in the low half: nibbles 1, 2 give 0x21.
  for (std::size_t i = 0; i < kVagFrameSamples; i += 2) {
    const unsigned low = all[i % all.size()] & 15;
    const unsigned high = all[(i + 1) % all.size()] & 15;
    frame.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return frame;
}

Bytes random_frames(std::mt19937& random, std::size_t count) {
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes data(count * kVagFrameBytes);
  for (auto& b : data) b = static_cast<std::uint8_t>(byte(random));
  return data;
}

Bytes soundsift_vag_file(const Bytes& data, std::uint16_t rate, const std::string& name) {
  sdt::SdtEntryHeader header;
  header.headerSize = 40;
  header.dataSize = static_cast<std::uint32_t>(data.size());
  header.sampleRate = rate;
  header.formatCode = sdt::kFormatVag;
  // A name longer than the header's field is cut off.
  for (std::size_t i = 0; i < name.size() && i < header.name.size(); ++i)
    header.name[i] = static_cast<std::uint8_t>(name[i]);
  const auto vag = sdt::make_vag_header(header);
  Bytes file(vag.begin(), vag.end());
  append(file, data);
  return file;
}

Samples without_unknown_filter_frames(const Bytes& data, const Samples& samples) {
  Samples kept;
  for (std::size_t frame = 0; frame < data.size() / kVagFrameBytes; ++frame) {
    // The filter is the upper half of a frame's first byte; 5 to 15 are unknown. The samples must
    // hold 28 for each frame of the data, these included, or the positions below would drift.
    if ((data[frame * kVagFrameBytes] >> 4) >= 5) continue;
    const auto first = samples.begin() + static_cast<std::ptrdiff_t>(frame * kVagFrameSamples);
    kept.insert(kept.end(), first, first + kVagFrameSamples);
  }
  return kept;
}

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes joined(const Bytes& first, const Bytes& second) {
  Bytes out = first;
  append(out, second);
  return out;
}

Samples sine_sweep(std::size_t count, double rate, double from_hz, double to_hz, double peak) {
  Samples out(count);
  double phase = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double hz = from_hz + (to_hz - from_hz) * static_cast<double>(i) / static_cast<double>(count);
    // Adding up the phase keeps the wave free of jumps while the frequency changes.
    phase += 2 * std::numbers::pi * hz / rate;
    out[i] = static_cast<std::int16_t>(std::lround(peak * std::sin(phase)));
  }
  return out;
}

}  // namespace vag::fixtures
