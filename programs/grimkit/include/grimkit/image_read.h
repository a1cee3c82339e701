#pragma once

// Reading the images a modder edits back into textures: PNG files (every
// colour type and bit depth, interlaced or not) and TGA files (colour-mapped,
// truecolor and grey, plain or run-length, either row order), each turned
// into RGBA pixels, top row first (the readers are png::read_png and
// tga::read_tga). The reader is chosen by what the bytes are: the PNG
// signature, else the first bytes of a TGA header of a known type; anything
// else is refused as no picture of either kind.

#include <cstdint>
#include <span>
#include <string>

#include "bytes/rgba_pixels.h"

namespace grimkit {

using grim::RgbaPixels;

// The text for a file that is neither a PNG nor a TGA picture.
inline constexpr const char* kNotAPictureText = "not a PNG or TGA picture";

// The texture image a picture is read for: its index and its size.
struct PictureTarget {
  unsigned index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// False, with grimkit's message in `error`, when neither reader takes the file.
bool read_image(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error);

// The same for a picture that must fill `target`: a picture of another size
// is refused from its header, before any of its pixels are read.
bool read_image(std::span<const std::uint8_t> file, const PictureTarget& target, RgbaPixels& image,
                std::string& error);

// The message for a picture of `width` x `height` pixels that is not the size
// of `target`.
std::string wrong_size_text(std::uint32_t width, std::uint32_t height, const PictureTarget& target);

}  // namespace grimkit
