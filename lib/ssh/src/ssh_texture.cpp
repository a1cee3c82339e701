#include "ssh/ssh_texture.h"

#include <algorithm>
#include <cstring>

#include "bytes/byte_fields.h"

namespace ssh {
namespace {

constexpr std::uint32_t kFileHeaderSize = 16;
constexpr std::uint32_t kDirectoryEntrySize = 8;
constexpr std::uint32_t kImageHeaderSize = 16;
constexpr std::uint32_t kPaletteHeaderSize = 16;
constexpr std::uint32_t kPaletteByteCap = 1024;
constexpr std::uint32_t kPaletteEntrySize = 4;

Fault truncated(Part part, std::uint64_t count, std::uint64_t offset, std::uint64_t size) {
  Fault fault;
  fault.code = FaultCode::truncated;
  fault.part = part;
  fault.needed = count;
  fault.offset = offset;
  fault.fileSize = size;
  return fault;
}

Fault read_failed(int error) {
  Fault fault;
  fault.code = FaultCode::read_failed;
  fault.systemError = error;
  return fault;
}

// None when the source holds `count` bytes from `offset` on; otherwise the
// part is truncated.
Fault file_supplies(const grim::ByteSource& source, std::uint64_t offset, std::uint64_t count, Part part) {
  const std::uint64_t size = source.size();
  if (offset > size || count > size - offset) return truncated(part, count, offset, size);
  return {};
}

// Why a read of the source came up short: a read error, or the part
// truncated at the size the file had when the read met its end (it may have
// been cut since it was opened).
Fault short_read(const grim::ByteSource& source, Part part, std::uint64_t count, std::uint64_t offset) {
  const grim::ShortRead why = source.last_short_read();
  if (why.error != 0) return read_failed(why.error);
  return truncated(part, count, offset, why.size_then);
}

// Reads all of `block` at `offset`, or says why it could not.
Fault read_part(grim::ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> block, Part part) {
  if (Fault fault = file_supplies(source, offset, block.size(), part); !fault.ok()) return fault;
  if (!source.read_exact(offset, block)) return short_read(source, part, block.size(), offset);
  return {};
}

bool is_known_type(std::uint32_t pixelType) {
  return is_paletted(pixelType) || pixelType == kTruecolor24 || pixelType == kTruecolor32;
}

Fault image_fault(FaultCode code, const SshTexture& texture, std::uint32_t pixelType, std::uint32_t pixelBytes) {
  Fault fault;
  fault.code = code;
  fault.pixelType = pixelType;
  fault.width = texture.width;
  fault.height = texture.height;
  fault.pixelBytes = pixelBytes;
  return fault;
}

Fault read_file_header(SshTexture& texture, grim::ByteSource& source) {
  // The magic decides first; a file of "SHPS" and less than a whole header
  // is then reported as truncated.
  std::uint8_t magic[4] = {};
  const bool magicRead = source.size() >= sizeof magic && source.read_exact(0, magic);
  if (!magicRead && source.size() >= sizeof magic && source.last_short_read().error != 0)
    return read_failed(source.last_short_read().error);
  if (!magicRead || std::memcmp(magic, "SHPS", 4) != 0) return Fault{FaultCode::not_ssh};
  std::uint8_t fileHeader[kFileHeaderSize];
  if (Fault fault = read_part(source, 0, fileHeader, Part::file_header); !fault.ok()) return fault;
  grim::FieldReader fileFields(fileHeader);
  fileFields.bytes(texture.magic);
  texture.fileSize = fileFields.le32();
  texture.imageCount = fileFields.le32();
  fileFields.bytes(texture.fileHeaderRest);
  return {};
}

// Entry `index` of the directory, which follows the file header.
Fault read_directory_entry(SshTexture& texture, grim::ByteSource& source, std::uint32_t index) {
  std::uint8_t directory[kDirectoryEntrySize];
  const std::uint64_t offset = kFileHeaderSize + std::uint64_t{kDirectoryEntrySize} * index;
  if (Fault fault = read_part(source, offset, directory, Part::image_directory); !fault.ok()) return fault;
  grim::FieldReader directoryFields(directory);
  directoryFields.bytes(texture.directoryTag);
  texture.imageOffset = directoryFields.le32();
  return {};
}

// The image header at texture.imageOffset and the size of the pixel data
// after it, checked against the width and height.
Fault read_image_header(SshTexture& texture, grim::ByteSource& source, std::uint32_t& pixelBytes) {
  std::uint8_t imageHeader[kImageHeaderSize];
  if (Fault fault = read_part(source, texture.imageOffset, imageHeader, Part::image_header); !fault.ok()) return fault;
  grim::FieldReader imageFields(imageHeader);
  texture.imageTag = imageFields.le32();
  texture.width = imageFields.le16();
  texture.height = imageFields.le16();
  imageFields.bytes(texture.imageHeaderRest);

  const std::uint32_t pixelType = texture.imageTag & 0xFF;
  const std::uint32_t blockSize = texture.imageTag >> 8;
  if (!is_known_type(pixelType)) return image_fault(FaultCode::unknown_type, texture, pixelType, 0);
  // Every writer may turn the image into 32-bit pixels; that must stay
  // countable in 32 bits.
  if (pixel_bytes_needed(kTruecolor32, texture.width, texture.height) > UINT32_MAX)
    return image_fault(FaultCode::too_large, texture, pixelType, 0);
  const std::uint64_t needed = pixel_bytes_needed(pixelType, texture.width, texture.height);
  // A block size counts its own 16-byte header; 1 to 15 wraps around.
  pixelBytes = blockSize != 0 ? blockSize - kImageHeaderSize : static_cast<std::uint32_t>(needed);
  if (pixelBytes < needed) return image_fault(FaultCode::data_too_short, texture, pixelType, pixelBytes);
  return {};
}

// The pixel data of `pixelBytes` bytes at `offset`: checked against the
// source's size, and read when `withPixels`.
Fault read_pixels(SshTexture& texture, grim::ByteSource& source, std::uint64_t offset, std::uint32_t pixelBytes,
                  bool withPixels) {
  if (Fault fault = file_supplies(source, offset, pixelBytes, Part::image_data); !fault.ok()) return fault;
  if (!withPixels) return {};
  if (!texture.pixels.allocate(pixelBytes)) return image_fault(FaultCode::no_memory, texture, 0, pixelBytes);
  return read_part(source, offset, texture.pixels.span(), Part::image_data);
}

// The palette header at `offset` and the entries after it.
Fault read_palette(SshTexture& texture, grim::ByteSource& source, std::uint64_t offset) {
  std::uint8_t paletteHeader[kPaletteHeaderSize];
  if (Fault fault = read_part(source, offset, paletteHeader, Part::palette_header); !fault.ok()) return fault;
  grim::FieldReader paletteFields(paletteHeader);
  texture.paletteTag = paletteFields.le32();
  texture.paletteHeaderWords[0] = paletteFields.le16();
  texture.paletteHeaderWords[1] = paletteFields.le16();
  texture.paletteColours = std::min<std::uint16_t>(paletteFields.le16(), kPaletteSlots);
  paletteFields.bytes(texture.paletteHeaderRest);

  const std::uint64_t entriesOffset = offset + kPaletteHeaderSize;
  const std::uint32_t paletteBlockSize = texture.paletteTag >> 8;
  std::uint32_t paletteByteCount;
  if (paletteBlockSize != 0) {
    paletteByteCount = paletteBlockSize - kPaletteHeaderSize;  // 1 to 15 wraps; capped below
  } else {
    paletteByteCount = texture.fileSize - static_cast<std::uint32_t>(entriesOffset);
    paletteByteCount = std::min(paletteByteCount, kPaletteByteCap);
  }
  texture.paletteEntries = std::min<std::uint32_t>(paletteByteCount / kPaletteEntrySize, kPaletteSlots);
  std::uint8_t entries[kPaletteSlots * kPaletteEntrySize];
  const std::span<std::uint8_t> entryBytes(entries, texture.paletteEntries * kPaletteEntrySize);
  if (Fault fault = read_part(source, entriesOffset, entryBytes, Part::palette); !fault.ok()) return fault;
  for (std::uint32_t k = 0; k < texture.paletteEntries; ++k)
    std::memcpy(texture.palette[k].data(), entries + k * kPaletteEntrySize, kPaletteEntrySize);
  return {};
}

// The image block at texture.imageOffset, with its palette block; without
// pixels, every check is made but `pixels` stays empty. A fault leaves
// nothing allocated.
Fault read_image_block(SshTexture& texture, grim::ByteSource& source, bool withPixels) {
  std::uint32_t pixelBytes = 0;
  if (Fault fault = read_image_header(texture, source, pixelBytes); !fault.ok()) return fault;
  const std::uint32_t pixelType = texture.imageTag & 0xFF;
  const std::uint64_t pixelOffset = std::uint64_t{texture.imageOffset} + kImageHeaderSize;
  Fault fault = read_pixels(texture, source, pixelOffset, pixelBytes, withPixels);
  if (fault.ok() && is_paletted(pixelType)) fault = read_palette(texture, source, pixelOffset + pixelBytes);
  if (!fault.ok()) {
    texture.pixels.release();
    return fault;
  }
  texture.pixelBytes = pixelBytes;
  texture.pixelType = pixelType;
  return {};
}

}  // namespace

TextureRead read_ssh_texture(SshTexture& texture, grim::ByteSource& source) {
  texture = SshTexture{};
  TextureRead read;
  read.fault = read_file_header(texture, source);
  if (!read.ok()) return read;
  if (texture.imageCount > 1) read.moreImages = texture.imageCount;
  read.fault = read_directory_entry(texture, source, 0);
  if (read.ok()) read.fault = read_image_block(texture, source, true);
  return read;
}

Fault read_ssh_image(SshTexture& texture, grim::ByteSource& source, std::uint32_t index, ImagePart part) {
  texture = SshTexture{};
  if (Fault fault = read_file_header(texture, source); !fault.ok()) return fault;
  const std::uint32_t count = directory_size(texture.imageCount);
  if (index >= count) {
    Fault fault{FaultCode::no_such_image};
    fault.index = index;
    fault.count = count;
    return fault;
  }
  if (Fault fault = read_directory_entry(texture, source, index); !fault.ok()) return fault;
  return read_image_block(texture, source, part == ImagePart::whole);
}

std::uint32_t directory_size(std::uint32_t imageCount) { return imageCount == 0 ? 1 : imageCount; }

std::uint64_t pixel_bytes_needed(std::uint32_t pixelType, std::uint64_t width, std::uint64_t height) {
  const std::uint64_t count = width * height;
  switch (pixelType) {
    case kIndexed4: return (count + 1) / 2;
    case kIndexed8: return count;
    case kTruecolor24: return count * 3;
    case kTruecolor32: return count * 4;
    default: return 0;
  }
}

void expand_4bit_indices(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
  const std::size_t count = std::min(source.size(), destination.size() / 2);
  for (std::size_t k = 0; k < count; ++k) {
    destination[2 * k] = source[k] & 0x0F;
    destination[2 * k + 1] = source[k] >> 4;
  }
}

void reorder_8bit_palette(SshTexture& texture) {
  auto& palette = texture.palette;
  std::uint32_t j = 8;
  do {
    std::swap_ranges(palette.begin() + j, palette.begin() + j + 8, palette.begin() + j + 8);
    j += 32;
  } while (j < texture.paletteEntries && j + 16 <= kPaletteSlots);
}

void palette_in_index_order(SshTexture& texture) {
  for (std::size_t slot = texture.paletteEntries; slot < texture.palette.size(); ++slot)
    texture.palette[slot] = {0, 0, 0, 0xFF};
  if (texture.pixelType == kIndexed8) reorder_8bit_palette(texture);
}

void release_texture(SshTexture& texture) {
  texture.workPixels = {};
  texture.pixels.release();
  texture.workBuffer.release();
  texture.packBuffer.release();
}

}  // namespace ssh
