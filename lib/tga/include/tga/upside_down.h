#pragma once

// The truecolor upside-down writer: every image becomes uncompressed
// truecolor (paletted images 32-bit through their palette), rows stored
// bottom row first, for readers that accept nothing else.

#include "ssh/ssh_texture.h"
#include "tga/tga.h"

namespace pigmentor {

// Writes the whole TGA file to texture.outFile. Paletted images need a
// packBuffer of at least width x height x 4 bytes.
void write_truecolor_upside_down(SshTexture& texture, TgaWorkArea& work);

}  // namespace pigmentor
