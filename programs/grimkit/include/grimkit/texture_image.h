#pragma once

// Every image of an SSH texture file, for listing and for conversion to PNG
// (or to the as-is TGA). The file is held in memory; every offset and size it
// declares is checked against its length before use.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ssh/ssh_texture.h"

#include "png/png.h"

namespace grimkit {

// True when `file` begins with "SHPS".
bool is_texture(std::span<const std::uint8_t> file);

struct TextureImageInfo {
  unsigned index = 0;                  // position in the file's directory, from 0
  std::array<std::uint8_t, 4> tag{};   // the directory entry's 4-byte tag
  unsigned bits = 0;                   // 4, 8, 24 or 32
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned palette_colours = 0;        // 0 for truecolor
  std::string error;                   // not empty: this image is damaged (the message why)
};

// Lists every image of the directory. False, with the message in `error`, when
// the file itself cannot be read (its header or directory); a damaged image
// is listed with its `error` set and the others still list.
bool list_texture_images(std::span<const std::uint8_t> file, std::vector<TextureImageInfo>& images,
                         std::string& error);

// Image `index` as a PNG file (see png.h for what it holds).
bool texture_image_to_png(std::span<const std::uint8_t> file, unsigned index,
                          std::vector<std::uint8_t>& png, std::string& error);
// The same with the zlib level and the threads of `options`; the bytes do
// not depend on the thread count.
bool texture_image_to_png(std::span<const std::uint8_t> file, unsigned index, const png::PngOptions& options,
                          std::vector<std::uint8_t>& png, std::string& error);

// Loads image `index` of the file into `texture`, after checking the file's
// header and directory (the caller releases it with ssh::release_texture).
bool load_texture_image(std::span<const std::uint8_t> file, unsigned index, ssh::SshTexture& texture,
                        std::string& error);

// Image `index` as the TGA file that Pigmentor's as-is mode writes for it.
bool texture_image_to_tga(std::span<const std::uint8_t> file, unsigned index,
                          std::vector<std::uint8_t>& tga, std::string& error);

}  // namespace grimkit
