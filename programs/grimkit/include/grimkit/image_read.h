#pragma once

// Reading the images a modder edits back into textures: PNG files (every
// colour type and bit depth, interlaced or not) and TGA files (colour-mapped,
// truecolor and grey, plain or run-length, either row order), each turned
// into RGBA pixels, top row first (the readers are png::read_png and
// tga::read_tga).

#include <cstdint>
#include <span>
#include <string>

#include "bytes/rgba_pixels.h"

namespace grimkit {

using grim::RgbaPixels;

// A PNG file when it begins with the PNG signature, else a TGA file. False,
// with grimkit's message in `error`, when the reader refuses it.
bool read_image(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error);

}  // namespace grimkit
