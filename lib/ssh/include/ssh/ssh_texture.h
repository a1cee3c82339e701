#pragma once

// The SSH texture file (magic "SHPS") and the record that carries its first
// image through the converter.
//
// File layout, all numbers little-endian:
//   0   file header (16): magic "SHPS", fileSize u32, imageCount u32, 4 bytes
//   16  directory, imageCount entries of 8 bytes: 4 bytes (a tag), imageOffset u32
//   imageOffset: image header (16): imageTag u32 (bits 0-7 pixelType,
//       bits 8-31 blockSize), width u16, height u16, 8 bytes; then the pixels
//   paletted images: palette header (16) right after the pixels: paletteTag
//       u32 (bits 8-31 blockSize), 2 x u16, paletteColours u16, 6 bytes; then
//       the entries, 4 bytes each, R G B A.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/console.h"
#include "platform/input_file.h"
#include "bytes/block_buffer.h"
#include "tga/byte_sink.h"

namespace pigmentor {

using PaletteEntry = std::array<std::uint8_t, 4>;  // R, G, B, A as in the file

inline constexpr std::size_t kPaletteSlots = 256;

struct SshTexture {
  // File header.
  std::uint8_t magic[4] = {};
  std::uint32_t fileSize = 0;
  std::uint32_t imageCount = 0;
  std::uint8_t fileHeaderRest[4] = {};
  // First directory entry.
  std::uint8_t directoryTag[4] = {};
  std::uint32_t imageOffset = 0;
  // Image header.
  std::uint32_t imageTag = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t imageHeaderRest[8] = {};
  // The pixel data as read, pixelBytes bytes.
  Buffer pixels;
  // Palette header (paletted images only).
  std::uint32_t paletteTag = 0;
  std::uint16_t paletteHeaderWords[2] = {};
  // Colours the TGA output declares; at most 256 (the reader caps it).
  std::uint16_t paletteColours = 0;
  std::uint8_t paletteHeaderRest[6] = {};
  // The first paletteEntries slots hold the file's entries, the rest zero.
  std::array<PaletteEntry, kPaletteSlots> palette{};

  std::uint32_t pixelBytes = 0;
  std::uint32_t pixelType = 0;      // 1, 2, 4 or 5
  std::uint32_t paletteEntries = 0;  // 0 to 256; 0 for truecolor images
  std::string sourcePath;

  // Set by the driver for the writers.
  ByteSink* outFile = nullptr;          // the output, borrowed
  std::span<std::uint8_t> workPixels;   // workBuffer, or pixels itself for 8-bit images
  Buffer workBuffer;
  Buffer packBuffer;
};

// Pixel types.
inline constexpr std::uint32_t kIndexed4 = 1;
inline constexpr std::uint32_t kIndexed8 = 2;
inline constexpr std::uint32_t kTruecolor24 = 4;
inline constexpr std::uint32_t kTruecolor32 = 5;

inline bool is_paletted(std::uint32_t pixelType) { return pixelType == kIndexed4 || pixelType == kIndexed8; }

// Opens `path`, loads its first image into `texture` and closes the file.
// Returns 1 on success; on failure prints its message and returns 0.
int load_ssh_texture(SshTexture& texture, const std::string& path, grim::Console& console);

// The same from any source; `path` becomes sourcePath and names the input in
// messages.
int read_ssh_texture(SshTexture& texture, grim::ByteSource& source, const std::string& path,
                     grim::Console& console);

// What read_ssh_image reads: everything, or the headers and the palette
// only (every check is made, `pixels` stays empty), for a listing.
enum class ImagePart { whole, headers };

// Image `index` of the directory (from 0), read as read_ssh_texture reads
// the first, with no word about the other images. The directory's entries
// and every block they point to are checked against the source's size.
int read_ssh_image(SshTexture& texture, grim::ByteSource& source, std::uint32_t index, const std::string& path,
                   grim::Console& console, ImagePart part = ImagePart::whole);

// The number of directory entries of a file whose header says `imageCount`:
// a file that says 0 still has its first entry, as read_ssh_texture reads it.
std::uint32_t directory_size(std::uint32_t imageCount);

// Two indices per source byte, the low nibble first. Fills
// min(2 * source.size(), destination.size()) bytes.
void expand_4bit_indices(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

// 8-bit images store, in every group of 32 palette entries, the entries
// 8-15 and 16-23 exchanged; this puts them back in index order.
void reorder_8bit_palette(SshTexture& texture);

}  // namespace pigmentor
