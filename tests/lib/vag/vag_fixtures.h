#pragma once

// Builders for VAG ADPCM frames and the files around them, shared by the
// sound tests.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vag/vag_adpcm.h"

namespace vag::fixtures {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

// One 16-byte frame whose 28 four-bit samples are `nibbles` (each 0..15),
// repeated from the start when fewer are given.
Bytes vag_frame(unsigned filter, unsigned shift, std::uint8_t flags, std::initializer_list<unsigned> nibbles);

// `count` frames of random bytes: any filter, shift, flags and samples.
Bytes random_frames(std::mt19937& random, std::size_t count);

// The .vag file that Soundsift writes for VAG data at `rate` Hz: its 48-byte
// header, then the data.
Bytes soundsift_vag_file(const Bytes& data, std::uint16_t rate, const std::string& name = "FIXTURE");

// The samples of `samples` (decoded from `data`) without the frames whose
// filter is none of the five, which other decoders leave out altogether.
Samples without_unknown_filter_frames(const Bytes& data, const Samples& samples);

// Appends `more` to `to`; the two one after the other.
void append(Bytes& to, const Bytes& more);
Bytes joined(const Bytes& first, const Bytes& second);

// Sound data in samples: a sine sweep from `from_hz` to `to_hz` at `rate`,
// of amplitude `peak`.
Samples sine_sweep(std::size_t count, double rate, double from_hz, double to_hz, double peak);

}  // namespace vag::fixtures
