#include "grimkit/texture_pack.h"

#include <cstring>
#include <limits>

#include "platform/console.h"
#include "grimkit/image_read.h"
#include "grimkit/texture_image.h"
#include "pigmentor/driver.h"
#include "ssh/ssh_texture.h"

namespace grimkit {
namespace {

constexpr std::uint64_t kImageHeaderSize = 16;

struct TextureRelease {
  pigmentor::SshTexture& texture;
  ~TextureRelease() { pigmentor::release_texture(texture); }
};

std::string colour_text(const std::uint8_t* rgba) {
  return grim::format_text("#%02X%02X%02X%02X", rgba[0], rgba[1], rgba[2], rgba[3]);
}

// The index a pixel of colour `rgba` takes, `before` the index it had.
bool index_for(const pigmentor::SshTexture& texture, unsigned entries, const std::uint8_t* rgba, unsigned before,
               bool nearest, unsigned& index) {
  const auto same = [&](unsigned k) { return std::memcmp(texture.palette[k].data(), rgba, 4) == 0; };
  if (before < pigmentor::kPaletteSlots && same(before)) {
    index = before;
    return true;
  }
  for (unsigned k = 0; k < entries; ++k) {
    if (same(k)) {
      index = k;
      return true;
    }
  }
  if (!nearest || entries == 0) return false;
  std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
  for (unsigned k = 0; k < entries; ++k) {
    std::uint64_t distance = 0;
    for (unsigned c = 0; c < 4; ++c) {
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

}  // namespace

bool pack_texture_image(std::vector<std::uint8_t>& file, unsigned index, const RgbaPixels& pixels, bool nearest,
                        std::string& error) {
  pigmentor::SshTexture texture;
  TextureRelease release{texture};
  if (!load_texture_image(file, index, texture, error)) return false;
  const std::string image = "image " + std::to_string(index);
  if (pixels.width != texture.width || pixels.height != texture.height) {
    error = wrong_size_text(pixels.width, pixels.height, PictureTarget{index, texture.width, texture.height});
    return false;
  }
  const std::size_t count = std::size_t{texture.width} * texture.height;
  const std::uint64_t start = std::uint64_t{texture.imageOffset} + kImageHeaderSize;
  std::size_t needed = 0;
  switch (texture.pixelType) {
    case pigmentor::kIndexed4: needed = (count + 1) / 2; break;
    case pigmentor::kIndexed8: needed = count; break;
    case pigmentor::kTruecolor24: needed = 3 * count; break;
    default: needed = 4 * count; break;
  }
  if (texture.pixelBytes < needed || start > file.size() || needed > file.size() - start) {
    error = image + " of the texture holds fewer pixel bytes than its size needs";
    return false;
  }
  std::uint8_t* stored = file.data() + start;
  const std::uint8_t* rgba = pixels.rgba.data();

  if (!pigmentor::is_paletted(texture.pixelType)) {
    const std::size_t size = texture.pixelType == pigmentor::kTruecolor24 ? 3 : 4;
    for (std::size_t k = 0; k < count; ++k) {
      if (size == 3 && rgba[4 * k + 3] != 0xFF) {
        error = grim::format_text("pixel (%zu, %zu) is not opaque (%s), and %s of the texture has no alpha",
                                  k % texture.width, k / texture.width, colour_text(rgba + 4 * k).c_str(), image.c_str());
        return false;
      }
      std::memcpy(stored + size * k, rgba + 4 * k, size);
    }
    return true;
  }

  // The palette as the extracted picture shows it: in index order, the
  // entries the file lacks opaque black.
  for (std::size_t slot = texture.paletteEntries; slot < texture.palette.size(); ++slot)
    texture.palette[slot] = {0, 0, 0, 0xFF};
  if (texture.pixelType == pigmentor::kIndexed8) pigmentor::reorder_8bit_palette(texture);
  const bool four_bit = texture.pixelType == pigmentor::kIndexed4;
  const unsigned entries = std::min<unsigned>(texture.paletteEntries, four_bit ? 16 : 256);
  std::vector<std::uint8_t> indices(count);
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned before = four_bit ? (stored[k / 2] >> (4 * (k % 2))) & 0x0F : stored[k];
    unsigned chosen = 0;
    if (!index_for(texture, entries, rgba + 4 * k, before, nearest, chosen)) {
      error = grim::format_text("pixel (%zu, %zu) has the colour %s, which is not in the palette of %s "
                                "(--nearest takes the nearest colour of the palette)",
                                k % texture.width, k / texture.width, colour_text(rgba + 4 * k).c_str(), image.c_str());
      return false;
    }
    indices[k] = static_cast<std::uint8_t>(chosen);
  }
  if (!four_bit) {
    std::memcpy(stored, indices.data(), count);
    return true;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned shift = 4 * (k % 2);
    stored[k / 2] = static_cast<std::uint8_t>((stored[k / 2] & ~(0x0F << shift)) | (indices[k] << shift));
  }
  return true;
}

}  // namespace grimkit
