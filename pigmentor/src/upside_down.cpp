/*
 * Writes a texture as an uncompressed true-colour TGA with its rows stored last first. Paletted
 * textures are expanded from the indices in workPixels into packBuffer, while the others are
 * reordered from the texture's own pixels into workPixels. Both paths then meet to send the header
 * and, after it, the pixel data.
 */
#include "pigmentor/upside_down.h"

#include <cstring>

namespace pigmentor {

void write_truecolor_upside_down(SshTexture& texture, TgaWorkArea& work) {
  const std::size_t w = texture.width;
  const std::size_t h = texture.height;
  TgaHeaderValues values;
  values.imageType = 2;
  values.width = texture.width;
  values.height = texture.height;
  const std::uint8_t* pixels = texture.pixels.span().data();
  std::span<const std::uint8_t> pixelData;

  if (is_paletted(texture.pixelType)) {
    values.pixelDepth = 32;
    // Eight alpha bits; bit 5 stays clear, which puts the TGA origin at the bottom left and so
    // matches the reversed rows.
    values.imageDescriptor = 0x08;
    // Indices at or beyond paletteColours find an all-zero entry.
    std::array<BgraEntry, 256> paletteLookup{};
    for (std::size_t k = 0; k < texture.paletteColours && k < paletteLookup.size(); ++k) {
      const PaletteEntry& p = texture.palette[k];
      paletteLookup[k] = {p[2], p[1], p[0], p[3]};
    }
    const std::span<std::uint8_t> destination = texture.packBuffer.span();
    const std::uint8_t* index = texture.workPixels.data();
    // Indices are read forwards while rows fill from the end: with h = 3, the first w indices land
    // at byte 2 * w * 4. packBuffer must hold w * h * 4 bytes.
    for (std::size_t row = h; row-- > 0;) {
      std::uint8_t* out = destination.data() + row * w * 4;
      for (std::size_t x = 0; x < w; ++x, out += 4) std::memcpy(out, paletteLookup[*index++].data(), 4);
    }
    pixelData = destination.first(w * h * 4);
  } else {
    const std::size_t size = texture.pixelType == kTruecolor24 ? 3 : 4;
    values.pixelDepth = static_cast<std::uint8_t>(size * 8);
    values.imageDescriptor = size == 3 ? 0x00 : 0x08;
    const std::span<std::uint8_t> destination = texture.workPixels.first(texture.pixelBytes);
    const std::size_t rowBytes = w * size;
    for (std::size_t r = 0; r < h; ++r) {
      const std::uint8_t* in = pixels + r * rowBytes;
      std::uint8_t* out = destination.data() + (h - 1 - r) * rowBytes;
      to_tga_order(in, size, out, size, w);
    }
    // A block size may give more bytes than the rows hold.
    clear_tail(destination, h * rowBytes);
    pixelData = destination;
  }

  fill_tga_header(work, values);
  write_tga_header(*texture.outFile, work.header);
  texture.outFile->write(pixelData);
}

}  // namespace pigmentor
