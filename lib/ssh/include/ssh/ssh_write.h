#pragma once

// New pixels for one image of an SSH texture, the way back from an edited
// picture. Everything but the image's pixel data stays as it is: every
// header byte, the palette, the other images, and pixel bytes beyond
// width x height.
//
// Truecolor images take the pixels as they are (a 24-bit image only opaque
// ones). A paletted image keeps its palette: each pixel must have the colour
// of one of its entries (the entry the pixel had before when that one still
// fits, so an unchanged image gives the same bytes, else the first entry of
// that colour), or with `nearest` takes the entry nearest to its colour (by
// squared RGBA distance, the first of equals).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bytes/rgba_pixels.h"
#include "ssh/ssh_texture.h"

namespace ssh {

enum class WriteFaultCode : std::uint8_t {
  none,
  size_differs,    // the picture's width x height are not the image's
  pixels_missing,  // the image's pixel data is shorter than its size needs, or not in the file
  not_opaque,      // pixel (x, y) has an alpha below 0xFF and the image is 24-bit
  not_in_palette,  // pixel (x, y) has a colour that no palette entry has (and not `nearest`)
};

// The sizes are always set; x, y and colour for the two pixel faults.
struct WriteFault {
  WriteFaultCode code = WriteFaultCode::none;
  std::uint32_t pictureWidth = 0;
  std::uint32_t pictureHeight = 0;
  std::uint32_t imageWidth = 0;
  std::uint32_t imageHeight = 0;
  std::size_t x = 0;
  std::size_t y = 0;
  std::array<std::uint8_t, 4> colour{};  // R, G, B, A of pixel (x, y)

  bool ok() const { return code == WriteFaultCode::none; }
};

// Puts `pixels` into the image of `file` (the whole SSH file, changed in
// place) that `texture` was read from; `texture` holds that image's headers
// and palette (its palette is put into index order here). On a fault the
// file may hold some of the new pixels.
WriteFault write_ssh_image(std::span<std::uint8_t> file, SshTexture& texture, const grim::RgbaPixels& pixels,
                           bool nearest);

}  // namespace ssh
