#include "ssh/ssh_texture.h"

#include <algorithm>
#include <cstring>

#include "bytes/byte_fields.h"

namespace pigmentor {
namespace {

constexpr std::uint32_t kFileHeaderSize = 16;
constexpr std::uint32_t kDirectoryEntrySize = 8;
constexpr std::uint32_t kImageHeaderSize = 16;
constexpr std::uint32_t kPaletteHeaderSize = 16;
constexpr std::uint32_t kPaletteByteCap = 1024;
constexpr std::uint32_t kPaletteEntrySize = 4;

using ull = unsigned long long;

// Says which part of the file is missing; `name` is the input as messages
// show it.
void report_truncated(const char* part, std::uint64_t count, std::uint64_t offset, std::uint64_t size,
                      const std::string& name, grim::Console& console) {
  console.errf("%s is truncated: the %s needs %llu bytes from offset %llu, the file holds %llu\n", name.c_str(), part,
               static_cast<ull>(count), static_cast<ull>(offset), static_cast<ull>(size));
}

// True when the source holds `count` bytes from `offset` on; otherwise the
// message names the part that is missing.
bool file_supplies(const grim::ByteSource& source, std::uint64_t offset, std::uint64_t count, const char* part,
                   const std::string& name, grim::Console& console) {
  const std::uint64_t size = source.size();
  if (offset > size || count > size - offset) {
    report_truncated(part, count, offset, size, name, console);
    return false;
  }
  return true;
}

// Says why a read of the source came up short: the system's text for a read
// error, or the part as truncated, with the size the file had when the read
// met its end (it may have been cut since it was opened).
void report_short_read(const grim::ByteSource& source, const char* part, std::uint64_t count, std::uint64_t offset,
                       const std::string& name, grim::Console& console) {
  const grim::ShortRead why = source.last_short_read();
  if (why.error != 0)
    console.errf("Couldn't read %s: %s\n", name.c_str(), std::strerror(why.error));
  else
    report_truncated(part, count, offset, why.size_then, name, console);
}

// Reads all of `block` at `offset`, or reports why it could not.
bool read_part(grim::ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> block, const char* part,
               const std::string& name, grim::Console& console) {
  if (!file_supplies(source, offset, block.size(), part, name, console)) return false;
  if (!source.read_exact(offset, block)) {
    report_short_read(source, part, block.size(), offset, name, console);
    return false;
  }
  return true;
}

// Bytes of pixel data that `width` x `height` pixels of `pixelType` occupy,
// computed wide so that it cannot wrap. 0 for an unknown type.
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

bool is_known_type(std::uint32_t pixelType) {
  return is_paletted(pixelType) || pixelType == kTruecolor24 || pixelType == kTruecolor32;
}

bool read_file_header(SshTexture& texture, grim::ByteSource& source, const std::string& shown, grim::Console& console);
bool read_directory_entry(SshTexture& texture, grim::ByteSource& source, std::uint32_t index,
                          const std::string& shown, grim::Console& console);
int read_image_block(SshTexture& texture, grim::ByteSource& source, const std::string& path,
                     const std::string& shown, bool withPixels, grim::Console& console);

}  // namespace

int load_ssh_texture(SshTexture& texture, const std::string& path, grim::Console& console) {
  grim::InputFile file;
  if (!file.open(path.c_str())) {
    console.errf("Couldn't open %s: %s\n", grim::printable(path).c_str(), file.error_text().c_str());
    return 0;
  }
  return read_ssh_texture(texture, file, path, console);
}

int read_ssh_texture(SshTexture& texture, grim::ByteSource& source, const std::string& path,
                     grim::Console& console) {
  texture = SshTexture{};
  const std::string shown = grim::printable(path);
  if (!read_file_header(texture, source, shown, console)) return 0;

  if (texture.imageCount > 1)
    console.errf("Warning: %s contains more than one image (%u images reported in the header)\n", shown.c_str(),
        texture.imageCount);

  if (!read_directory_entry(texture, source, 0, shown, console)) return 0;
  return read_image_block(texture, source, path, shown, true, console);
}

int read_ssh_image(SshTexture& texture, grim::ByteSource& source, std::uint32_t index, const std::string& path,
                   grim::Console& console, ImagePart part) {
  texture = SshTexture{};
  const std::string shown = grim::printable(path);
  if (!read_file_header(texture, source, shown, console)) return 0;
  const std::uint32_t count = directory_size(texture.imageCount);
  if (index >= count) {
    console.errf("%s has no image %u (its directory holds %u)\n", shown.c_str(), index, count);
    return 0;
  }
  if (!read_directory_entry(texture, source, index, shown, console)) return 0;
  return read_image_block(texture, source, path, shown, part == ImagePart::whole, console);
}

std::uint32_t directory_size(std::uint32_t imageCount) { return imageCount == 0 ? 1 : imageCount; }

namespace {

bool read_file_header(SshTexture& texture, grim::ByteSource& source, const std::string& shown, grim::Console& console) {
  const char* name = shown.c_str();
  // The magic decides first; a file of "SHPS" and less than a whole header
  // is then reported as truncated.
  std::uint8_t magic[4] = {};
  const bool magicRead = source.size() >= sizeof magic && source.read_exact(0, magic);
  if (!magicRead && source.size() >= sizeof magic && source.last_short_read().error != 0) {
    console.errf("Couldn't read %s: %s\n", name, std::strerror(source.last_short_read().error));
    return 0;
  }
  if (!magicRead || std::memcmp(magic, "SHPS", 4) != 0) {
    console.errf("%s isn't a valid SSH file\n", name);
    return 0;
  }
  std::uint8_t fileHeader[kFileHeaderSize];
  if (!read_part(source, 0, fileHeader, "file header", shown, console)) return 0;
  grim::FieldReader fileFields(fileHeader);
  fileFields.bytes(texture.magic);
  texture.fileSize = fileFields.le32();
  texture.imageCount = fileFields.le32();
  fileFields.bytes(texture.fileHeaderRest);
  return true;
}

// Entry `index` of the directory, which follows the file header.
bool read_directory_entry(SshTexture& texture, grim::ByteSource& source, std::uint32_t index,
                          const std::string& shown, grim::Console& console) {
  std::uint8_t directory[kDirectoryEntrySize];
  const std::uint64_t offset = kFileHeaderSize + std::uint64_t{kDirectoryEntrySize} * index;
  if (!read_part(source, offset, directory, "image directory", shown, console)) return false;
  grim::FieldReader directoryFields(directory);
  directoryFields.bytes(texture.directoryTag);
  texture.imageOffset = directoryFields.le32();
  return true;
}

// The image block at texture.imageOffset, with its palette block; without
// pixels, every check is made but `pixels` stays empty.
int read_image_block(SshTexture& texture, grim::ByteSource& source, const std::string& path,
                     const std::string& shown, bool withPixels, grim::Console& console) {
  const char* name = shown.c_str();
  std::uint8_t imageHeader[kImageHeaderSize];
  if (!read_part(source, texture.imageOffset, imageHeader, "image header", shown, console)) return 0;
  grim::FieldReader imageFields(imageHeader);
  texture.imageTag = imageFields.le32();
  texture.width = imageFields.le16();
  texture.height = imageFields.le16();
  imageFields.bytes(texture.imageHeaderRest);

  const std::uint32_t pixelType = texture.imageTag & 0xFF;
  const std::uint32_t blockSize = texture.imageTag >> 8;
  if (!is_known_type(pixelType)) {
    console.errf("%s's image type is unknown (%u)\n", name, pixelType);
    return 0;
  }
  // Every writer may turn the image into 32-bit pixels; that must stay
  // countable in 32 bits.
  if (pixel_bytes_needed(kTruecolor32, texture.width, texture.height) > UINT32_MAX) {
    console.errf("%s's image is too large (%u x %u pixels)\n", name, unsigned{texture.width},
        unsigned{texture.height});
    return 0;
  }
  const std::uint64_t needed = pixel_bytes_needed(pixelType, texture.width, texture.height);
  // A block size counts its own 16-byte header; 1 to 15 wraps around.
  const std::uint32_t pixelBytes = blockSize != 0 ? blockSize - kImageHeaderSize : static_cast<std::uint32_t>(needed);
  if (pixelBytes < needed) {
    console.errf("%s's image data is too short for %u x %u pixels (%u bytes)\n", name, unsigned{texture.width},
        unsigned{texture.height}, pixelBytes);
    return 0;
  }

  const std::uint64_t pixelOffset = std::uint64_t{texture.imageOffset} + kImageHeaderSize;
  if (!file_supplies(source, pixelOffset, pixelBytes, "image data", shown, console)) return 0;
  if (withPixels && !texture.pixels.allocate(pixelBytes)) {
    console.errf("Couldn't allocate %u bytes for %s's image data\n", pixelBytes, name);
    return 0;
  }
  if (withPixels && !read_part(source, pixelOffset, texture.pixels.span(), "image data", shown, console)) {
    texture.pixels.release();
    return 0;
  }

  if (is_paletted(pixelType)) {
    const std::uint64_t paletteHeaderOffset = pixelOffset + pixelBytes;
    std::uint8_t paletteHeader[kPaletteHeaderSize];
    if (!read_part(source, paletteHeaderOffset, paletteHeader, "palette header", shown, console)) {
      texture.pixels.release();
      return 0;
    }
    grim::FieldReader paletteFields(paletteHeader);
    texture.paletteTag = paletteFields.le32();
    texture.paletteHeaderWords[0] = paletteFields.le16();
    texture.paletteHeaderWords[1] = paletteFields.le16();
    texture.paletteColours = std::min<std::uint16_t>(paletteFields.le16(), kPaletteSlots);
    paletteFields.bytes(texture.paletteHeaderRest);

    const std::uint64_t entriesOffset = paletteHeaderOffset + kPaletteHeaderSize;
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
    if (!read_part(source, entriesOffset, entryBytes, "palette", shown, console)) {
      texture.pixels.release();
      return 0;
    }
    for (std::uint32_t k = 0; k < texture.paletteEntries; ++k)
      std::memcpy(texture.palette[k].data(), entries + k * kPaletteEntrySize, kPaletteEntrySize);
  }

  texture.pixelBytes = pixelBytes;
  texture.pixelType = pixelType;
  texture.sourcePath = path;
  return 1;
}

}  // namespace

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

}  // namespace pigmentor
