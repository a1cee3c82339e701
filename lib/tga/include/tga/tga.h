#pragma once

// TGA files made from SSH textures: the 18-byte header, the colour-map
// tables that serve a whole run of conversions, the byte-order conversions,
// and the as-is writer.
//
// Every output file is the header, then colorMapLength colour-map entries
// (absent when 0), then the pixel data: plain for image types 1 and 2,
// run-length packets for 9 and 10. No image ID, no footer.
//
// Header on disk (16-bit fields low byte first):
//   0 idLength u8 | 1 colorMapType u8 | 2 imageType u8 | 3 colorMapFirst u16
//   5 colorMapLength u16 | 7 colorMapEntrySize u8 | 8 xOrigin u16
//   10 yOrigin u16 | 12 width u16 | 14 height u16 | 16 pixelDepth u8
//   17 imageDescriptor u8 (bits 0-3 alpha bits, bit 5 top row first)

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tga/byte_sink.h"
#include "ssh/ssh_texture.h"

namespace tga {

inline constexpr std::size_t kTgaHeaderSize = 18;

struct TgaHeader {
  std::uint8_t idLength = 0;
  std::uint8_t colorMapType = 0;
  std::uint8_t imageType = 0;
  std::uint16_t colorMapFirst = 0;
  std::uint16_t colorMapLength = 0;
  std::uint8_t colorMapEntrySize = 0;
  std::uint16_t xOrigin = 0;
  std::uint16_t yOrigin = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t pixelDepth = 0;
  std::uint8_t imageDescriptor = 0;
};

// The values a writer chooses for one image.
struct TgaHeaderValues {
  std::int32_t colorMapType = 0;
  std::int32_t imageType = 0;
  std::uint16_t colorMapLength = 0;
  std::uint8_t colorMapEntrySize = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t pixelDepth = 0;
  std::int32_t imageDescriptor = 0;
};

using BgrEntry = std::array<std::uint8_t, 3>;
using BgraEntry = std::array<std::uint8_t, 4>;

// The work areas that all writers of one run share: the header record and
// the four colour-map tables. Owned by the run, zero at its start and never
// cleared; each image overwrites only the entries it fills.
struct TgaWorkArea {
  TgaHeader header;
  std::array<BgrEntry, 256> bgrMap{};
  std::array<BgraEntry, 256> bgraMap{};
  std::array<BgrEntry, 256> usedBgrMap{};
  std::array<BgraEntry, 256> usedBgraMap{};
};

// bgrMap (B, G, R) or bgraMap (B, G, R, A) entries 0 .. count-1 from the
// palette; later entries keep what they hold.
void build_bgr_map(TgaWorkArea& work, const std::array<ssh::PaletteEntry, ssh::kPaletteSlots>& palette, std::uint16_t count);
void build_bgra_map(TgaWorkArea& work, const std::array<ssh::PaletteEntry, ssh::kPaletteSlots>& palette, std::uint16_t count);

// Copies the values into work.header; idLength and the origins become 0.
void fill_tga_header(TgaWorkArea& work, const TgaHeaderValues& values);
void write_tga_header(ByteSink& sink, const TgaHeader& header);
// Writes the first header.colorMapLength entries of a table.
template <std::size_t EntrySize>
void write_colour_map(ByteSink& sink, const TgaHeader& header,
                      const std::array<std::array<std::uint8_t, EntrySize>, 256>& table) {
  const std::size_t length = header.colorMapLength < table.size() ? header.colorMapLength : table.size();
  sink.write(std::span(table.data()->data(), length * EntrySize));
}

// Converts `count` pixels from SSH order (R, G, B[, A]) of `sourceSize`
// bytes to TGA order (B, G, R[, A]) of `destinationSize` bytes: 3 to 3,
// 4 to 4, or 4 to 3 (alpha dropped). The buffers do not overlap.
void to_tga_order(const std::uint8_t* source, std::size_t sourceSize, std::uint8_t* destination,
                  std::size_t destinationSize, std::size_t count);

// Zeroes buffer[from ..]: the bytes after the last whole pixel, which no
// conversion fills but the plain pixel data still covers.
void clear_tail(std::span<std::uint8_t> buffer, std::size_t from);

// The bytes that the writers convert pixels into before each write: large
// enough for any row (65,535 pixels of 4 bytes) and few system calls, small
// enough to stay in the cache between the conversion and the write.
inline constexpr std::size_t kWritePiece = std::size_t{1} << 20;

// The piece of the work buffer that the writers convert into: its first
// kWritePiece bytes, or all of it when it is smaller.
std::span<std::uint8_t> write_piece(std::span<std::uint8_t> workPixels);

// Writes `count` bytes of 0, a piece at a time.
void write_zeros(ByteSink& sink, std::size_t count, std::span<std::uint8_t> piece);

// The as-is writer: paletted stays paletted with a 32-bit colour map of
// paletteColours entries, truecolor stays truecolor, top row first.
void write_as_is(ssh::SshTexture& texture, TgaWorkArea& work, ByteSink& sink);

}  // namespace tga
