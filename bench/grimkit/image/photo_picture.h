#pragma once

// A photo-like RGBA picture for the PNG benchmarks: smooth fractal noise
// (several octaves of interpolated random values) for the colours, a soft
// alpha mask, sharp edges where the noise crosses a level, and a little
// grain on every pixel, as a camera gives it. Deterministic for a seed.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace grimkit::bench {

// width x height pixels, 4 bytes each (R, G, B, A), top row first.
std::vector<std::uint8_t> photo_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 1);

// Writes `bytes` as the whole file `path`; false when a write or the close
// fails (errno tells why).
bool write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace grimkit::bench
