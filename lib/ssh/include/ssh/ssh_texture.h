#pragma once

// The SSH texture file (magic "SHPS") and the record that carries one of its
// images through the programs that convert it.
//
// File layout, all numbers little-endian:
//   0   file header (16): magic "SHPS", fileSize u32, imageCount u32, 4 bytes
//   16  directory, imageCount entries of 8 bytes: 4 bytes (a tag), imageOffset u32
//   imageOffset: image header (16): imageTag u32 (bits 0-7 pixelType,
//       bits 8-31 blockSize), width u16, height u16, 8 bytes; then the pixels
//   paletted images: palette header (16) right after the pixels: paletteTag
//       u32 (bits 8-31 blockSize), 2 x u16, paletteColours u16, 6 bytes; then
//       the entries, 4 bytes each, R G B A.
//
// The reader never prints: a file it refuses gives a Fault, the numbers that
// a message about it needs; each program words it.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "bytes/byte_buffer.h"
#include "bytes/byte_source.h"

namespace ssh {

using PaletteEntry = std::array<std::uint8_t, 4>;  // R, G, B, A as in the file

inline constexpr std::size_t kPaletteSlots = 256;

struct SshTexture {
  // File header.
  std::uint8_t magic[4] = {};
  std::uint32_t fileSize = 0;
  std::uint32_t imageCount = 0;
  std::uint8_t fileHeaderRest[4] = {};
  // The directory entry of the image.
  std::uint8_t directoryTag[4] = {};
  std::uint32_t imageOffset = 0;
  // Image header.
  std::uint32_t imageTag = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t imageHeaderRest[8] = {};
  // The pixel data as read, pixelBytes bytes.
  grim::ByteBuffer pixels;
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
  std::string sourcePath;           // set by the program that opened the file

  // Prepared for the TGA writers (see tga/work_buffers.h).
  std::span<std::uint8_t> workPixels;   // workBuffer, or pixels itself for 8-bit images
  grim::ByteBuffer workBuffer;
  grim::ByteBuffer packBuffer;
};

// Pixel types.
inline constexpr std::uint32_t kIndexed4 = 1;
inline constexpr std::uint32_t kIndexed8 = 2;
inline constexpr std::uint32_t kTruecolor24 = 4;
inline constexpr std::uint32_t kTruecolor32 = 5;

inline bool is_paletted(std::uint32_t pixelType) { return pixelType == kIndexed4 || pixelType == kIndexed8; }

// The parts of the file that a truncated read names.
enum class Part : std::uint8_t { file_header, image_directory, image_header, image_data, palette_header, palette };

enum class FaultCode : std::uint8_t {
  none,
  not_ssh,         // no "SHPS" at the start (or fewer than 4 bytes)
  read_failed,     // the source failed: systemError
  truncated,       // `part` needs `needed` bytes from `offset`, the file holds `fileSize`
  no_such_image,   // `index` is not below `count`, the directory's entries
  unknown_type,    // pixelType is none of the four
  too_large,       // width x height pixels of 4 bytes do not fit in 32 bits
  data_too_short,  // the block's pixelBytes are fewer than width x height need
  no_memory,       // the pixelBytes of the image data could not be allocated
};

// Why a file was refused, with the numbers of its message.
struct Fault {
  FaultCode code = FaultCode::none;
  Part part = Part::file_header;
  std::uint64_t needed = 0;
  std::uint64_t offset = 0;
  std::uint64_t fileSize = 0;
  int systemError = 0;
  std::uint32_t index = 0;
  std::uint32_t count = 0;
  std::uint32_t pixelType = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pixelBytes = 0;

  bool ok() const { return code == FaultCode::none; }
};

// What read_ssh_texture found: a fault (none on success) and, whether the
// first image was read or not, the header's image count when it says there
// are more than one (0 otherwise), for the warning that comes before any
// message about the fault.
struct TextureRead {
  Fault fault;
  std::uint32_t moreImages = 0;

  bool ok() const { return fault.ok(); }
};

// Loads the first image of `source` into `texture` (reset first).
TextureRead read_ssh_texture(SshTexture& texture, grim::ByteSource& source);

// What read_ssh_image reads: everything, or the headers and the palette
// only (every check is made, `pixels` stays empty), for a listing.
enum class ImagePart { whole, headers };

// Image `index` of the directory (from 0), read as read_ssh_texture reads
// the first, with no word about the other images. The directory's entries
// and every block they point to are checked against the source's size.
Fault read_ssh_image(SshTexture& texture, grim::ByteSource& source, std::uint32_t index,
                     ImagePart part = ImagePart::whole);

// The number of directory entries of a file whose header says `imageCount`:
// a file that says 0 still has its first entry, as read_ssh_texture reads it.
std::uint32_t directory_size(std::uint32_t imageCount);

// Bytes of pixel data that `width` x `height` pixels of `pixelType` occupy,
// computed wide so that it cannot wrap. 0 for an unknown type.
std::uint64_t pixel_bytes_needed(std::uint32_t pixelType, std::uint64_t width, std::uint64_t height);

// Two indices per source byte, the low nibble first. Fills
// 2 * min(source.size(), destination.size() / 2) bytes: the last byte of a
// destination of odd size stays as it is.
void expand_4bit_indices(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

// 8-bit images store, in every group of 32 palette entries, the entries
// 8-15 and 16-23 exchanged; this puts them back in index order.
void reorder_8bit_palette(SshTexture& texture);

// The palette as a picture of a paletted image shows it: in index order
// (reorder_8bit_palette for 8-bit images), the slots past the file's
// entries opaque black.
void palette_in_index_order(SshTexture& texture);

// Frees every buffer of the texture (8-bit images share pixels and
// workPixels).
void release_texture(SshTexture& texture);

// Releases a texture however the scope that uses it ends.
struct TextureRelease {
  SshTexture& texture;
  ~TextureRelease() { release_texture(texture); }
};

}  // namespace ssh
