#pragma once

// The truecolor upside-down writer: every image becomes uncompressed
// truecolor (paletted images 32-bit through their palette), rows stored
// bottom row first, for readers that accept nothing else.

#include "ssh/ssh_texture.h"
#include "tga/tga.h"

namespace tga {

// Writes the whole TGA file to `sink`. Paletted images need a
// packBuffer of at least width x height x 4 bytes.
void write_truecolor_upside_down(ssh::SshTexture& texture, TgaWorkArea& work, ByteSink& sink);

}  // namespace tga
