/*
 * Turns one texture into a TGA stream in a fixed order: the opacity test sets the entry or pixel
 * size, the encoder tries packets at that size, and only then are header, colour map and pixel
 * data written. The header has to wait because the encoder's result picks the image type and, for
 * paletted images, the colour map length. Packets come from packBuffer, plain data from
 * workPixels.
 */
#include "tga/shrink.h"

#include "tga/rle.h"

namespace tga {

int is_fully_opaque(const ssh::SshTexture& texture) {
  if (texture.paletteEntries != 0) {
    // One translucent entry decides for the whole palette, even if no pixel uses it.
    for (std::uint32_t k = 0; k < texture.paletteEntries; ++k)
      if (texture.palette[k][3] != 0xFF) return 0;
    return 1;
  }
  const std::uint8_t* pixels = texture.pixels.span().data();
  const std::size_t count = texture.pixelBytes / 4;
  // Across the whole image first, without an early exit, so that the
  // common all-opaque case runs at memory speed.
  unsigned all = 0xFF;
  // A single alpha of 0xFE leaves 0xFE here; with no pixels the start value 0xFF stands and the
  // result is 1.
  for (std::size_t k = 0; k < count; ++k) all &= pixels[4 * k + 3];
  return all == 0xFF ? 1 : 0;
}

void write_shrunk(ssh::SshTexture& texture, TgaWorkArea& work, ByteSink& sink) {
  TgaHeaderValues values;
  values.width = texture.width;
  values.height = texture.height;
  const std::uint8_t* pixels = texture.pixels.span().data();
  const std::span<std::uint8_t> workPixels = texture.workPixels;
  const std::span<std::uint8_t> packBuffer = texture.packBuffer.span();
  std::uint32_t encoded;
  std::size_t plainLength;

  if (ssh::is_paletted(texture.pixelType)) {
    plainLength = std::size_t{texture.width} * texture.height;
    values.pixelDepth = 8;
    values.colorMapType = 1;
    if (is_fully_opaque(texture) == 1) {
      values.colorMapEntrySize = 24;
      values.imageDescriptor = 0x20;
      build_bgr_map(work, texture.palette, texture.paletteColours);
    } else {
      values.colorMapEntrySize = 32;
      values.imageDescriptor = 0x28;
      build_bgra_map(work, texture.palette, texture.paletteColours);
    }
    // The full map must be built by now, as this copies the used colours out of it. Indices 5, 9,
    // 5 become 0, 1, 0 with colorMapLength 2, renumbered in workPixels if plain data is stored,
    // otherwise in the packets alone.
    encoded = rle_encode_indices(packBuffer, workPixels.first(plainLength), values.colorMapEntrySize,
                                 values.colorMapLength, work, texture.paletteColours);
    values.imageType = encoded == NotSmaller ? 1 : 9;
  } else {
    // 24-bit pixels and fully opaque 32-bit pixels are stored in 3 bytes.
    const std::size_t inSize = texture.pixelType == ssh::kTruecolor24 ? 3 : 4;
    // The size test comes first, so 3-byte pixels are never scanned for alpha.
    const std::size_t outSize = inSize == 3 || is_fully_opaque(texture) == 1 ? 3 : 4;
    values.pixelDepth = static_cast<std::uint8_t>(outSize * 8);
    values.imageDescriptor = outSize == 3 ? 0x20 : 0x28;
    plainLength = inSize == outSize ? texture.pixelBytes : std::size_t{texture.pixelBytes} * 3 / 4;
    // The packets come from the texture's pixels as they stand; only the
    // plain form needs the whole image converted.
    encoded = rle_encode_in_tga_order(packBuffer, texture.pixels.span().first(texture.pixelBytes), inSize, outSize,
                                      plainLength);
    if (encoded == NotSmaller) {
      const std::size_t count = texture.pixelBytes / inSize;
      to_tga_order(pixels, inSize, workPixels.data(), outSize, count);
      // With 10 bytes of 24-bit pixels, 3 pixels fill 9 bytes and the tenth is zeroed.
      clear_tail(workPixels.first(plainLength), count * outSize);
    }
    values.imageType = encoded == NotSmaller ? 2 : 10;
  }

  fill_tga_header(work, values);
  write_tga_header(sink, work.header);
  // Truecolor images leave the length at 0 and so get no map.
  if (work.header.colorMapLength != 0) {
    if (work.header.colorMapEntrySize == 24)
      write_colour_map(sink, work.header, work.usedBgrMap);
    else
      write_colour_map(sink, work.header, work.usedBgraMap);
  }
  if (encoded == NotSmaller)
    sink.write(workPixels.first(plainLength));
  else
    sink.write(packBuffer.first(encoded));
}

}  // namespace tga
