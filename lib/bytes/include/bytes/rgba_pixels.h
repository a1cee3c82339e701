#pragma once

// A picture as the image readers give it: RGBA, 8 bits a channel, top row first.

#include <cstdint>
#include <vector>

namespace grim {

struct RgbaPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The largest image either reader accepts, in pixels (16384 x 16384).
inline constexpr std::uint64_t kLargestReadImage = std::uint64_t{1} << 28;

}  // namespace grim
