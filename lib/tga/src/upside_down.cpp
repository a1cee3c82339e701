#include "tga/upside_down.h"

#include <cstring>

namespace tga {

namespace {

// Paletted: each index looked up in the palette, into packBuffer, the
// bottom row first; one write.
void write_looked_up_rows(ssh::SshTexture& texture, ByteSink& sink) {
  const std::size_t w = texture.width;
  const std::size_t h = texture.height;
  // Indices at or beyond paletteColours find an all-zero entry.
  std::array<BgraEntry, 256> paletteLookup{};
  for (std::size_t k = 0; k < texture.paletteColours && k < paletteLookup.size(); ++k) {
    const ssh::PaletteEntry& p = texture.palette[k];
    paletteLookup[k] = {p[2], p[1], p[0], p[3]};
  }
  const std::span<std::uint8_t> destination = texture.packBuffer.span();
  const std::uint8_t* index = texture.workPixels.data();
  for (std::size_t row = h; row-- > 0;) {
    std::uint8_t* out = destination.data() + row * w * 4;
    for (std::size_t x = 0; x < w; ++x, out += 4) std::memcpy(out, paletteLookup[*index++].data(), 4);
  }
  sink.write(destination.first(w * h * 4));
}

// Truecolor: the rows from the bottom one up, converted as many rows at a
// time as fill a piece of the work buffer, then zeros for the bytes that a
// block size may give beyond the rows.
void write_converted_rows(ssh::SshTexture& texture, std::size_t size, ByteSink& sink) {
  const std::size_t w = texture.width;
  const std::size_t h = texture.height;
  const std::uint8_t* pixels = texture.pixels.span().data();
  const std::size_t rowBytes = w * size;
  const std::span<std::uint8_t> piece = write_piece(texture.workPixels.first(texture.pixelBytes));
  // A piece holds a row at least: pixelBytes covers every row, and no row
  // is longer than kWritePiece.
  const std::size_t rowsPerPiece = rowBytes == 0 ? 0 : piece.size() / rowBytes;
  const std::size_t rowsTotal = rowsPerPiece == 0 ? 0 : h;
  for (std::size_t written = 0; written < rowsTotal;) {
    const std::size_t rows = std::min(rowsPerPiece, rowsTotal - written);
    // The piece's rows are the source rows first .. first + rows - 1 in
    // reverse; they are read in their own order, which the processor's
    // prefetching follows better than rows taken backwards.
    const std::size_t first = h - written - rows;
    for (std::size_t j = 0; j < rows; ++j) {
      const std::uint8_t* in = pixels + (first + j) * rowBytes;
      to_tga_order(in, size, piece.data() + (rows - 1 - j) * rowBytes, size, w);
    }
    sink.write(piece.first(rows * rowBytes));
    written += rows;
  }
  write_zeros(sink, texture.pixelBytes - rowsTotal * rowBytes, piece);
}

}  // namespace

void write_truecolor_upside_down(ssh::SshTexture& texture, TgaWorkArea& work, ByteSink& sink) {
  TgaHeaderValues values;
  values.imageType = 2;
  values.width = texture.width;
  values.height = texture.height;
  const bool paletted = ssh::is_paletted(texture.pixelType);
  const std::size_t size = texture.pixelType == ssh::kTruecolor24 ? 3 : 4;
  // Paletted images become 32-bit pixels.
  values.pixelDepth = static_cast<std::uint8_t>(paletted ? 32 : size * 8);
  values.imageDescriptor = paletted || size == 4 ? 0x08 : 0x00;

  fill_tga_header(work, values);
  write_tga_header(sink, work.header);
  if (paletted)
    write_looked_up_rows(texture, sink);
  else
    write_converted_rows(texture, size, sink);
}

}  // namespace tga
