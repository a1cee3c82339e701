/*
 * Turns a texture into the bytes of a TGA file: header, colour map if there is one, then pixels,
 * handed in that order to a ByteSink. write_as_is drives this path, filling the header and map in
 * the shared TgaWorkArea before anything is sent. Paletted pixels go out as indices straight from
 * workPixels, while truecolor ones are read from the texture's pixels and swapped to blue-first
 * order through workPixels as scratch space. So workPixels must be prepared before the call, and a
 * truecolor write overwrites its beginning.
 */
#include "tga/tga.h"

#include <algorithm>

#include "bytes/byte_fields.h"
#include "tga/pixel_order.h"

namespace tga {

void build_bgr_map(TgaWorkArea& work, const std::array<ssh::PaletteEntry, ssh::kPaletteSlots>& palette, std::uint16_t count) {
  // A count above kPaletteSlots is cut to it, so the palette is not read past its end. Map entries
  // from n on keep what they held before.
  const std::size_t n = std::min<std::size_t>(count, ssh::kPaletteSlots);
  for (std::size_t k = 0; k < n; ++k) work.bgrMap[k] = {palette[k][2], palette[k][1], palette[k][0]};
}

void build_bgra_map(TgaWorkArea& work, const std::array<ssh::PaletteEntry, ssh::kPaletteSlots>& palette, std::uint16_t count) {
  const std::size_t n = std::min<std::size_t>(count, ssh::kPaletteSlots);
  for (std::size_t k = 0; k < n; ++k) work.bgraMap[k] = {palette[k][2], palette[k][1], palette[k][0], palette[k][3]};
}

void fill_tga_header(TgaWorkArea& work, const TgaHeaderValues& values) {
  TgaHeader& h = work.header;
  h.idLength = 0;
  h.colorMapType = static_cast<std::uint8_t>(values.colorMapType);
  h.imageType = static_cast<std::uint8_t>(values.imageType);
  h.colorMapFirst = 0;
  h.colorMapLength = values.colorMapLength;
  h.colorMapEntrySize = values.colorMapEntrySize;
  h.xOrigin = 0;
  h.yOrigin = 0;
  h.width = values.width;
  h.height = values.height;
  h.pixelDepth = values.pixelDepth;
  h.imageDescriptor = static_cast<std::uint8_t>(values.imageDescriptor);
}

void write_tga_header(ByteSink& sink, const TgaHeader& h) {
  std::array<std::uint8_t, kTgaHeaderSize> block{};
  // Fields are written one by one, so neither struct padding nor the machine's byte order reaches
  // the file. They add up to 18 bytes.
  grim::FieldWriter(block)
      .u8(h.idLength).u8(h.colorMapType).u8(h.imageType).le16(h.colorMapFirst).le16(h.colorMapLength)
      .u8(h.colorMapEntrySize).le16(h.xOrigin).le16(h.yOrigin).le16(h.width).le16(h.height)
      .u8(h.pixelDepth).u8(h.imageDescriptor);
  sink.write(block);
}

void to_tga_order(const std::uint8_t* source, std::size_t sourceSize, std::uint8_t* destination,
                  std::size_t destinationSize, std::size_t count) {
  // destinationSize matters only for 4-byte sources; a 3-byte source gives 3-byte pixels whatever
  // it says.
  if (sourceSize == 3)
    swap_red_blue<3, 3>(source, destination, count);
  else if (destinationSize == 4)
    swap_red_blue<4, 4>(source, destination, count);
  else
    swap_red_blue<4, 3>(source, destination, count);
}

void clear_tail(std::span<std::uint8_t> buffer, std::size_t from) {
  if (from < buffer.size()) std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(), 0);
}

std::span<std::uint8_t> write_piece(std::span<std::uint8_t> workPixels) {
  return workPixels.first(std::min(workPixels.size(), kWritePiece));
}

void write_zeros(ByteSink& sink, std::size_t count, std::span<std::uint8_t> piece) {
  // No write sends more than this many bytes, so clearing them once serves every pass: 10 zeros
  // through a 4-byte piece go out as 4, 4 and 2. The piece may be empty only when count is 0, or
  // the loop would not advance.
  std::fill(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(std::min(count, piece.size())), 0);
  while (count > 0) {
    const std::size_t n = std::min(count, piece.size());
    sink.write(piece.first(n));
    count -= n;
  }
}

namespace {

// Writes `count` pixels of `size` bytes from `source` in TGA order, as many
// as fill `piece` at a time.
void write_in_tga_order(ByteSink& sink, const std::uint8_t* source, std::size_t size, std::size_t count,
                        std::span<std::uint8_t> piece) {
  // Rounded down so that no pixel is split between writes: a 10-byte piece takes three 3-byte
  // pixels and leaves its last byte unused. The piece must hold at least one pixel when count is
  // above 0.
  const std::size_t perPiece = piece.size() / size;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(perPiece, count - done);
    to_tga_order(source + done * size, size, piece.data(), size, n);
    sink.write(piece.first(n * size));
    done += n;
  }
}

}  // namespace

void write_as_is(ssh::SshTexture& texture, TgaWorkArea& work, ByteSink& sink) {
  TgaHeaderValues values;
  values.width = texture.width;
  values.height = texture.height;
  const std::uint8_t* pixels = texture.pixels.span().data();
  std::span<std::uint8_t> work_pixels = texture.workPixels;
  const bool paletted = ssh::is_paletted(texture.pixelType);
  const std::size_t size = texture.pixelType == ssh::kTruecolor24 ? 3 : 4;

  if (paletted) {
    values.colorMapType = 1;
    values.imageType = 1;
    values.colorMapLength = texture.paletteColours;
    values.colorMapEntrySize = 32;
    values.pixelDepth = 8;
    // 0x20 says the top row comes first, and the low bits give 8 alpha bits, here those of the map
    // entries.
    values.imageDescriptor = 0x28;
    build_bgra_map(work, texture.palette, texture.paletteColours);
  } else {
    values.imageType = 2;
    values.pixelDepth = static_cast<std::uint8_t>(size * 8);
    values.imageDescriptor = size == 3 ? 0x20 : 0x28;
  }

  fill_tga_header(work, values);
  write_tga_header(sink, work.header);
  if (work.header.colorMapLength != 0) write_colour_map(sink, work.header, work.bgraMap);
  if (paletted) {
    // One byte per index, also for 4-bit textures, whose indices prepare_work_pixels has already
    // expanded. Bytes beyond width * height are left out.
    sink.write(work_pixels.first(std::size_t{texture.width} * texture.height));
  } else {
    // Converted a piece at a time, then the bytes after the last whole
    // pixel as zeros.
    const std::span<std::uint8_t> piece = write_piece(work_pixels.first(texture.pixelBytes));
    // With 100 bytes of 3-byte pixels this gives 33 pixels, and one zero byte follows, so
    // pixelBytes bytes are written in all.
    const std::size_t count = texture.pixelBytes / size;
    write_in_tga_order(sink, pixels, size, count, piece);
    write_zeros(sink, texture.pixelBytes - count * size, piece);
  }
}

}  // namespace tga
