/*
 * Puts an edited picture's pixels over those of one image inside the file's bytes. The sizes are
 * compared first, then the pixel data is located and bounds-checked, and then the pixels are
 * copied (truecolor) or matched to palette indices (paletted). A fault from any step passes back
 * through write_ssh_image, which adds the sizes. The texture's palette must still be in file order
 * on entry.
 */
#include "ssh/ssh_write.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace ssh {
namespace {

constexpr std::uint64_t kImageHeaderSize = 16;

WriteFault pixel_fault(WriteFaultCode code, std::size_t k, std::uint32_t width, const std::uint8_t* rgba) {
  WriteFault fault;
  fault.code = code;
  // Pixels run row by row: at width 64, k = 130 is x 2, y 2.
  fault.x = k % width;
  fault.y = k / width;
  std::memcpy(fault.colour.data(), rgba, 4);
  return fault;
}

// The index a pixel of colour `rgba` takes, `before` the index it had.
bool index_for(const SshTexture& texture, unsigned entries, const std::uint8_t* rgba, unsigned before, bool nearest,
               unsigned& index) {
  const auto same = [&](unsigned k) { return std::memcmp(texture.palette[k].data(), rgba, 4) == 0; };
  // `before` may lie past `entries`: a pixel that showed an opaque black filler slot keeps its
  // index if it is still that colour.
  if (before < kPaletteSlots && same(before)) {
    index = before;
    return true;
  }
  for (unsigned k = 0; k < entries; ++k) {
    if (same(k)) {
      index = k;
      return true;
    }
  }
  // Without entries even `nearest` has nothing to pick, so the pixel is a fault.
  if (!nearest || entries == 0) return false;
  // --nearest: the entry at the least squared distance over all four
  // channels, alpha weighing as much as red, green or blue; of entries at one
  // distance the first (the lowest index) is taken.
  std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
  for (unsigned k = 0; k < entries; ++k) {
    std::uint64_t distance = 0;
    for (unsigned c = 0; c < 4; ++c) {
      // Signed, since the difference can be negative: 10 - 200 = -190, squared 36100.
      const int d = int{texture.palette[k][c]} - int{rgba[c]};
      distance += static_cast<std::uint64_t>(d * d);
    }
    if (distance < best) {
      best = distance;
      index = k;
    }
  }
  return true;
}

// Writes as it checks: a fault at pixel k leaves the k pixels before it already replaced.
WriteFault write_truecolor(std::uint8_t* stored, const SshTexture& texture, const std::uint8_t* rgba,
                           std::size_t count) {
  const std::size_t size = texture.pixelType == kTruecolor24 ? 3 : 4;
  for (std::size_t k = 0; k < count; ++k) {
    if (size == 3 && rgba[4 * k + 3] != 0xFF)
      return pixel_fault(WriteFaultCode::not_opaque, k, texture.width, rgba + 4 * k);
    std::memcpy(stored + size * k, rgba + 4 * k, size);
  }
  return {};
}

// Indices into the palette as a picture of the image shows it.
WriteFault write_paletted(std::uint8_t* stored, SshTexture& texture, const std::uint8_t* rgba, std::size_t count,
                          bool nearest) {
  // Must precede the matching, and run once per texture read: for 8-bit images a second call would
  // swap the entries back.
  palette_in_index_order(texture);
  const bool fourBit = texture.pixelType == kIndexed4;
  // A 4-bit pixel can only hold 0 to 15, however long the palette is.
  const unsigned entries = std::min<unsigned>(texture.paletteEntries, fourBit ? 16 : 256);
  // Collected apart from the file, so a fault here leaves the file unchanged.
  std::vector<std::uint8_t> indices(count);
  for (std::size_t k = 0; k < count; ++k) {
    // Low nibble first: in 0xA3 pixel 0 has index 3, pixel 1 index 10.
    const unsigned before = fourBit ? (stored[k / 2] >> (4 * (k % 2))) & 0x0F : stored[k];
    unsigned chosen = 0;
    if (!index_for(texture, entries, rgba + 4 * k, before, nearest, chosen))
      return pixel_fault(WriteFaultCode::not_in_palette, k, texture.width, rgba + 4 * k);
    indices[k] = static_cast<std::uint8_t>(chosen);
  }
  if (!fourBit) {
    std::memcpy(stored, indices.data(), count);
    return {};
  }
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned shift = 4 * (k % 2);
    // Replaces one nibble and keeps the other: index 5 at shift 4 turns 0xA3 into 0x53. With an
    // odd count the last high nibble stays.
    stored[k / 2] = static_cast<std::uint8_t>((stored[k / 2] & ~(0x0F << shift)) | (indices[k] << shift));
  }
  return {};
}

// The pixels into the image, once the picture's size is the image's.
WriteFault write_pixels(std::span<std::uint8_t> file, SshTexture& texture, const grim::RgbaPixels& pixels,
                        bool nearest) {
  const std::size_t count = std::size_t{texture.width} * texture.height;
  const std::uint64_t start = std::uint64_t{texture.imageOffset} + kImageHeaderSize;
  const std::uint64_t needed = pixel_bytes_needed(texture.pixelType, texture.width, texture.height);
  // `start` is tested before the subtraction, which would otherwise wrap.
  if (texture.pixelBytes < needed || start > file.size() || needed > file.size() - start)
    return {WriteFaultCode::pixels_missing};
  std::uint8_t* stored = file.data() + start;
  if (!is_paletted(texture.pixelType)) return write_truecolor(stored, texture, pixels.rgba.data(), count);
  return write_paletted(stored, texture, pixels.rgba.data(), count, nearest);
}

}  // namespace

WriteFault write_ssh_image(std::span<std::uint8_t> file, SshTexture& texture, const grim::RgbaPixels& pixels,
                           bool nearest) {
  WriteFault fault{WriteFaultCode::size_differs};
  if (pixels.width == texture.width && pixels.height == texture.height)
    fault = write_pixels(file, texture, pixels, nearest);
  // Set last, because write_pixels returns a new fault whose sizes are zero.
  fault.pictureWidth = pixels.width;
  fault.pictureHeight = pixels.height;
  fault.imageWidth = texture.width;
  fault.imageHeight = texture.height;
  return fault;
}

}  // namespace ssh
