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

namespace grimkit {

struct RgbaPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// The largest image either reader accepts, in pixels (16384 x 16384).
inline constexpr std::uint64_t kLargestReadImage = std::uint64_t{1} << 28;

bool read_png(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error);
bool read_tga(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error);

// A PNG file when it begins with the PNG signature, else a TGA file.
bool read_image(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error);

}  // namespace grimkit
