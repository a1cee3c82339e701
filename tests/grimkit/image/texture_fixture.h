#pragma once

// Test-side pieces for grimkit's images: SSH files with several images (on
// top of the single-image writer of the converter's fixtures) and a PNG
// reader of our own, which checks every chunk and gives the picture as RGBA.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ssh_fixture.h"

namespace grimkit::fixtures {

using Bytes = std::vector<std::uint8_t>;
using pigmentor::fixtures::Picture;
using pigmentor::fixtures::SshFile;

struct DirectoryImage {
  std::array<std::uint8_t, 4> tag{};
  SshFile image;  // its pixel and palette fields; the file fields are not used
};

// A file of every image in order: header, one directory entry per image,
// then the image blocks one after the other. `imageCount` overrides the
// header's count.
Bytes make_multi_ssh(const std::vector<DirectoryImage>& images, std::optional<std::uint32_t> imageCount = {});

// The offset of directory entry `index`'s imageOffset field.
inline std::size_t image_offset_field(std::size_t index) { return 16 + 8 * index + 4; }

struct DecodedPng {
  bool ok = false;
  std::string error;              // why not ok
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bitDepth = 0;
  unsigned colourType = 0;
  std::size_t paletteEntries = 0;  // PLTE entries; 0 when there is none
  bool hasTransparency = false;    // a tRNS chunk
  std::vector<std::uint8_t> filters;  // the filter byte of each row
  std::size_t idatChunks = 0;
  Picture picture;                 // RGBA, top row first
};

// Reads a PNG of the colour types 2, 3 and 6 (8 bits, or 4 for type 3)
// without interlace: signature, chunk order and CRCs, one zlib stream.
DecodedPng decode_png(const Bytes& png);

}  // namespace grimkit::fixtures
