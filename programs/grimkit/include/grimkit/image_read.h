#pragma once

// Reading the images a modder edits back into textures: PNG files (every
// colour type and bit depth, interlaced or not) and TGA files (colour-mapped,
// truecolor and grey, plain or run-length, either row order), each turned
// into RGBA pixels, top row first. Every size a file declares is checked
// against what the file holds before anything is allocated or read.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bytes/rgba_pixels.h"

namespace grimkit {

using grim::RgbaPixels;
using grim::kLargestReadImage;

bool read_png(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error);
bool read_tga(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error);

// A PNG file when it begins with the PNG signature, else a TGA file.
bool read_image(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error);

}  // namespace grimkit
