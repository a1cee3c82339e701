#pragma once

// New pixels for one image of an SSH texture, the way back from the PNG or
// TGA that grimkit extracts: lib/ssh's writer (ssh/ssh_write.h says what it
// keeps and how a paletted image takes colours), with grimkit's messages.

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
