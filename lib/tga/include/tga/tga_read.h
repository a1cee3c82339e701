#pragma once

// Reading a TGA file into RGBA pixels, top row first: colour-mapped (8-bit
// indices into a map of 15, 16, 24 or 32-bit entries), truecolor (16, 24 or
// 32 bits) and grey (8 bits), plain or run-length, in either row and column
// order. Every size the file declares is checked against what it holds
// before anything is allocated or read; run-length packets are unpacked into
// a buffer no larger than the packets left in the file can fill. A colour
// map's entries are indices map_first to map_first + map_length - 1; a pixel
// with another index is refused. The file may end right behind the pixels
// (no footer).

#include <cstdint>
#include <optional>
#include <span>

#include "bytes/rgba_pixels.h"

namespace tga {

// Why a file is not read as a picture.
enum class TgaReadError : std::uint8_t {
  none,
  too_short,            // shorter than the 18-byte header
  unknown_type,
  no_pixels,            // width, height: one of them is 0
  too_large,            // width, height: more than grim::kLargestReadImage pixels
  wrong_size,           // width, height: not the size the caller needs
  depth_mismatch,       // the pixel depth does not fit the image type
  map_entry_size,       // colour map entries of a size other than 15, 16, 24 or 32 bits
  map_past_end,
  pixels_past_end,
  packets_past_end,
  index_without_entry,  // index: a pixel's colour map index; x, y: the pixel (top row 0)
};

struct TgaReadFault {
  TgaReadError error = TgaReadError::none;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned index = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const TgaReadFault&, const TgaReadFault&) = default;
};

// True when the first bytes of `file` are those of a TGA header of a type
// read_tga() knows (colour map type 0 or 1; colour-mapped, truecolor or grey,
// plain or run-length). A file too short to hold them is taken as a cut TGA
// header. Other pictures (a PNG, JPEG, GIF or BMP) never look like one.
bool looks_like_tga(std::span<const std::uint8_t> file);

// Reads `file` into `image`. False, with the fault in `fault`, when it is no
// TGA file this reader takes, or (given `wanted`) when its header declares
// another size than `wanted`.
bool read_tga(std::span<const std::uint8_t> file, grim::RgbaPixels& image, TgaReadFault& fault,
              std::optional<grim::PictureDimensions> wanted = std::nullopt);

}  // namespace tga
