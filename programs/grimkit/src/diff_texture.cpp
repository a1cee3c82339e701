// Two textures compared image by image. An image is paired with the image of
// the same index; its pixels are compared as the RGBA colours that extract's
// pictures show (a paletted pixel as its palette entry in index order), so a
// changed palette entry counts every pixel that uses it, and an unused one
// none. Only two images are held at a time, each as the reader loads it.

#include <array>

#include "grimkit/diff_items.h"
#include "grimkit/text.h"
#include "grimkit/texture_image.h"
#include "ssh/ssh_texture.h"

namespace grimkit {

namespace {

using Colour = std::array<std::uint8_t, 4>;

// Pixel `k` of a loaded image whose pixel data holds width x height pixels.
Colour colour_at(const ssh::SshTexture& texture, std::span<const std::uint8_t> pixels, std::size_t k) {
  switch (texture.pixelType) {
    case ssh::kIndexed4: {
      const std::uint8_t pair = pixels[k / 2];  // the low nibble first
      return texture.palette[k % 2 == 0 ? pair & 0x0F : pair >> 4];
    }
    case ssh::kIndexed8:
      return texture.palette[pixels[k]];
    case ssh::kTruecolor24:
      return {pixels[3 * k], pixels[3 * k + 1], pixels[3 * k + 2], 0xFF};
    default:
      return {pixels[4 * k], pixels[4 * k + 1], pixels[4 * k + 2], pixels[4 * k + 3]};
  }
}

// Loads image `index` for its colours: the palette in index order. False,
// with the reader's message (which names the image), when it cannot.
bool load_colours(std::span<const std::uint8_t> file, unsigned index, ssh::SshTexture& texture,
                  std::string& error) {
  if (!load_texture_image(file, index, texture, error)) return false;
  const std::uint64_t needed = ssh::pixel_bytes_needed(texture.pixelType, texture.width, texture.height);
  if (texture.pixels.span().size() < needed) {  // the reader refuses such an image; never read past it
    error = "image " + std::to_string(index) + "'s image data is too short";
    return false;
  }
  if (ssh::is_paletted(texture.pixelType)) ssh::palette_in_index_order(texture);
  return true;
}

// How many pixels of image `index`, of one size in both files, differ.
bool count_changed_pixels(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, unsigned index,
                          std::uint64_t& changed, ContentDiff& diff) {
  ssh::SshTexture texture_a;
  ssh::SshTexture texture_b;
  ssh::TextureRelease release_a{texture_a};
  ssh::TextureRelease release_b{texture_b};
  std::string error;
  if (!load_colours(a, index, texture_a, error)) {
    diff.troubles.push_back({DiffSide::a, error});
    return false;
  }
  if (!load_colours(b, index, texture_b, error)) {
    diff.troubles.push_back({DiffSide::b, error});
    return false;
  }
  const std::size_t count = std::size_t{texture_a.width} * texture_a.height;
  const auto pixels_a = texture_a.pixels.span();
  const auto pixels_b = texture_b.pixels.span();
  changed = 0;
  for (std::size_t k = 0; k < count; ++k)
    if (colour_at(texture_a, pixels_a, k) != colour_at(texture_b, pixels_b, k)) ++changed;
  return true;
}

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string json_image(const TextureImageInfo& image) {
  const std::string tag(image.tag.begin(), image.tag.end());
  return json_object({json_field("tag", json_string(tag)), json_field("pixel_type", number(image.bits)),
                      json_field("width", number(image.width)), json_field("height", number(image.height)),
                      json_field("palette_colours", number(image.palette_colours))});
}

std::string size_text(const TextureImageInfo& image) { return number(image.width) + "x" + number(image.height); }
std::string bits_text(const TextureImageInfo& image) { return number(image.bits) + "-bit"; }

// "8-bit 16x16", what an added or removed image is.
std::string image_summary(const TextureImageInfo& image) { return bits_text(image) + " " + size_text(image); }

// What changed in an image found in both files, as the text's parts; empty
// when nothing did. `pixels` is the count of pixels that differ, when both
// images have one size.
std::vector<std::string> image_changes(const TextureImageInfo& a, const TextureImageInfo& b,
                                       const std::optional<std::uint64_t>& pixels) {
  std::vector<std::string> parts;
  if (a.bits != b.bits) parts.push_back(bits_text(a) + " -> " + bits_text(b));
  if (a.width != b.width || a.height != b.height) parts.push_back(size_text(a) + " -> " + size_text(b));
  if (a.palette_colours != b.palette_colours)
    parts.push_back("palette " + number(a.palette_colours) + " -> " + number(b.palette_colours) + " colours");
  const bool other = !parts.empty() || a.tag != b.tag;
  if (pixels && (*pixels != 0 || other))
    parts.push_back(number(*pixels) + " of " + number(std::uint64_t{b.width} * b.height) + " pixels differ");
  return parts;
}

void describe_image_pair(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                         const TextureImageInfo* image_a, const TextureImageInfo* image_b, const ItemPair& pair,
                         ContentDiff& diff) {
  const TextureImageInfo& shown = image_b != nullptr ? *image_b : *image_a;
  std::vector<std::string> json = {json_field("change", json_string(change_word(pair))),
                                   json_field("index", number(shown.index))};
  std::string name = "image " + number(shown.index) + " ";
  if (image_a != nullptr && image_b != nullptr && image_a->tag != image_b->tag) name += tag_text(image_a->tag) + " -> ";
  name += tag_text(shown.tag);
  std::string detail;
  if (image_a == nullptr || image_b == nullptr) {
    detail = image_summary(shown);
  } else {
    std::optional<std::uint64_t> pixels;
    if (image_a->width == image_b->width && image_a->height == image_b->height) {
      std::uint64_t changed = 0;
      if (!count_changed_pixels(a, b, shown.index, changed, diff)) return;
      pixels = changed;
    }
    const std::vector<std::string> parts = image_changes(*image_a, *image_b, pixels);
    if (parts.empty()) return;
    for (const std::string& part : parts) detail += (detail.empty() ? "" : ", ") + part;
    json.push_back(json_field("pixels", pixels ? number(std::uint64_t{shown.width} * shown.height) : "null"));
    json.push_back(json_field("pixels_changed", pixels ? number(*pixels) : "null"));
  }
  if (image_a != nullptr) json.push_back(json_field("a", json_image(*image_a)));
  if (image_b != nullptr) json.push_back(json_field("b", json_image(*image_b)));
  diff.lines.push_back(change_column(pair) + " " + name + ": " + detail);
  diff.json_items.push_back(json_object(json));
}

// A damaged image in either file: a trouble, and the item that says so.
bool damaged_image(const TextureImageInfo* image, DiffSide side, ContentDiff& diff) {
  if (image == nullptr || image->error.empty()) return false;
  diff.troubles.push_back({side, image->error});
  diff.json_items.push_back(json_error_item(json_field("index", number(image->index)), side, image->error));
  return true;
}

bool list_images(std::span<const std::uint8_t> file, DiffSide side, std::vector<TextureImageInfo>& images,
                 std::vector<std::string>& keys, ContentDiff& diff) {
  std::string error;
  if (!list_texture_images(file, images, error)) {
    diff.refuse(side, error);
    return false;
  }
  for (const TextureImageInfo& image : images) keys.push_back(number(image.index));
  return true;
}

}  // namespace

ContentDiff diff_textures(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  ContentDiff diff("texture", "images", "changed other bytes (every image's pixels are the same)");
  std::vector<TextureImageInfo> images_a;
  std::vector<TextureImageInfo> images_b;
  std::vector<std::string> keys_a;
  std::vector<std::string> keys_b;
  const bool read_a = list_images(a, DiffSide::a, images_a, keys_a, diff);
  const bool read_b = list_images(b, DiffSide::b, images_b, keys_b, diff);
  if (!read_a || !read_b) return diff;
  for (const ItemPair& pair : pair_in_merged_order(keys_a, keys_b)) {
    const TextureImageInfo* image_a = pair.a ? &images_a[*pair.a] : nullptr;
    const TextureImageInfo* image_b = pair.b ? &images_b[*pair.b] : nullptr;
    const bool damaged_a = damaged_image(image_a, DiffSide::a, diff);
    if (damaged_image(image_b, DiffSide::b, diff) || damaged_a) continue;
    describe_image_pair(a, b, image_a, image_b, pair, diff);
  }
  return diff;
}

}  // namespace grimkit
