#pragma once

// New pixels for one image of an SSH texture, the way back from the PNG or
// TGA that grimkit extracts. Everything but the image's pixel data stays as
// it is: every header byte, the palette, the other images, and pixel bytes
// beyond width x height.
//
// Truecolor images take the pixels as they are (a 24-bit image only opaque
// ones). A paletted image keeps its palette: each pixel must have the colour
// of one of its entries (the entry the pixel had before when that one still
// fits, so an unchanged image gives the same bytes, else the first entry of
// that colour), or with `nearest` takes the entry nearest to its colour (by
// squared RGBA distance, the first of equals).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bytes/rgba_pixels.h"

namespace grimkit {

using grim::RgbaPixels;

// Puts `pixels` into image `index` of `texture` (a whole SSH file, changed in
// place). False, with the reason, when the texture's image cannot be read,
// the sizes differ, or a colour does not fit.
bool pack_texture_image(std::vector<std::uint8_t>& texture, unsigned index, const RgbaPixels& pixels, bool nearest,
                        std::string& error);

}  // namespace grimkit
