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

// The size a caller needs a picture to have: a reader given one refuses a
// file of another size from its header, before it reads any pixels.
struct PictureDimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PictureDimensions&, const PictureDimensions&) = default;
};

// The largest image either reader accepts, in pixels (16384 x 16384).
inline constexpr std::uint64_t kLargestReadImage = std::uint64_t{1} << 28;

// Whether a reader takes an image of the size a file declares.
enum class PictureSize : std::uint8_t { fits, no_pixels, too_large };

inline PictureSize picture_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return PictureSize::no_pixels;
  return std::uint64_t{width} * height > kLargestReadImage ? PictureSize::too_large : PictureSize::fits;
}

}  // namespace grim
