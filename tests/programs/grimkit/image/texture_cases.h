#pragma once

// The table of textures whose PNG files the tests read back: each pixel
// type, palettes with and without alpha, entries the file lacks, 1 x 1,
// odd widths, 4096 wide, and several images in one file.

#include <string>
#include <vector>

#include "texture_fixture.h"

namespace grimkit::fixtures {

struct TextureCase {
  std::string name;
  Bytes file;      // the SSH file
  unsigned index;  // the image of it
  Picture shows;   // what the PNG must decode to (RGBA)
  unsigned colourType;
  unsigned bitDepth;
  std::size_t paletteEntries;  // PLTE entries (0: no PLTE)
  bool hasTransparency;        // a tRNS chunk
};

std::vector<TextureCase> texture_cases();

// One image of each pixel type, tagged "img0" ... "img3": 4-bit (with a
// translucent colour), 8-bit, 24-bit, 32-bit (translucent), and what each
// shows.
struct KindImage {
  DirectoryImage entry;
  Picture shows;
};
std::vector<KindImage> four_kinds();
std::vector<DirectoryImage> entries_of(const std::vector<KindImage>& kinds);

// Every alpha 0xFF.
Picture opaque(Picture picture);

}  // namespace grimkit::fixtures
