#pragma once

// The shrink writer, the default output mode: the colour map keeps only
// the colours in use (24-bit entries when the palette is fully opaque),
// 32-bit images lose a fully opaque alpha channel, and run-length packets
// are stored when they are smaller than the plain pixel data.

#include "ssh/ssh_texture.h"
#include "tga/tga.h"

namespace tga {

// 1 when every examined alpha byte is exactly 0xFF (also when there is
// none): the paletteEntries palette entries read from the file if there
// are any, otherwise the pixelBytes / 4 pixels.
int is_fully_opaque(const ssh::SshTexture& texture);

// Writes the whole TGA file to `sink`. Needs workPixels prepared
// and packBuffer of twice the bytes of workPixels.
void write_shrunk(ssh::SshTexture& texture, TgaWorkArea& work, ByteSink& sink);

}  // namespace tga
