// Fuzz target: one texture file. The listing must agree with the
// conversions: an image that lists without an error converts to the as-is
// TGA, and to a PNG unless it has no pixels; a damaged one converts to
// neither, with the listing's message. Each PNG is read back with the tests'
// own PNG reader and must show the image's pixels as worked out here from
// the loaded texture. The TGA of image 0 is Pigmentor's as-is file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/console.h"
#include "platform/input_file.h"
#include "grimkit/texture_image.h"
#include "tga/byte_sink.h"
#include "texture_convert.h"
#include "ssh/ssh_texture.h"
#include "texture_fixture.h"

namespace {

[[noreturn]] void finding() { std::abort(); }

// Enough images to reach the later entries of a directory, few enough that
// each input stays quick.
constexpr unsigned kImagesConverted = 8;

// The picture of a loaded image: palette entries in index order (8-bit
// files exchange entries 8-15 and 16-23 of every group of 32), entries the
// file lacks opaque black.
pigmentor::fixtures::Picture expected_picture(ssh::SshTexture& t) {
  const std::size_t count = std::size_t{t.width} * t.height;
  pigmentor::fixtures::Picture p{t.width, t.height, std::vector<std::uint8_t>(count * 4)};
  const auto pixels = t.pixels.span();
  for (std::size_t slot = t.paletteEntries; slot < ssh::kPaletteSlots; ++slot) t.palette[slot] = {0, 0, 0, 0xFF};
  if (t.pixelType == ssh::kIndexed8) {
    for (std::size_t j = 8;; j += 32) {
      for (std::size_t k = 0; k < 8; ++k) std::swap(t.palette[j + k], t.palette[j + 8 + k]);
      if (j + 32 >= t.paletteEntries || j + 32 + 16 > ssh::kPaletteSlots) break;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    pigmentor::fixtures::Rgba colour{};
    switch (t.pixelType) {
      case ssh::kIndexed4: colour = t.palette[(pixels[k / 2] >> (k % 2 * 4)) & 0x0F]; break;
      case ssh::kIndexed8: colour = t.palette[pixels[k]]; break;
      case ssh::kTruecolor24: colour = {pixels[3 * k], pixels[3 * k + 1], pixels[3 * k + 2], 0xFF}; break;
      default: colour = {pixels[4 * k], pixels[4 * k + 1], pixels[4 * k + 2], pixels[4 * k + 3]}; break;
    }
    p.set(static_cast<int>(k % t.width), static_cast<int>(k / t.width), colour);
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  std::vector<grimkit::TextureImageInfo> images;
  std::string error;
  if (!grimkit::list_texture_images(file, images, error)) {
    if (error.empty() || !images.empty()) finding();
    std::vector<std::uint8_t> png;
    if (grimkit::texture_image_to_png(file, 0, png, error)) finding();
    return 0;
  }
  if (images.empty()) finding();  // a directory has at least its first entry
  for (unsigned index = 0; index < images.size() && index < kImagesConverted; ++index) {
    const grimkit::TextureImageInfo& info = images[index];
    if (info.index != index) finding();
    std::vector<std::uint8_t> png, tga;
    std::string pngError, tgaError;
    const bool madePng = grimkit::texture_image_to_png(file, index, png, pngError);
    const bool madeTga = grimkit::texture_image_to_tga(file, index, tga, tgaError);
    if (!info.error.empty()) {
      if (madePng || madeTga || pngError != info.error || tgaError != info.error) finding();
      continue;
    }
    if (!madeTga || madePng != (info.width != 0 && info.height != 0)) finding();
    if (index == 0) {
      tga::CollectingSink sink;
      tga::TgaWorkArea work;
      if (!pigmentor::fixtures::convert_texture_in_memory(file, tga::OutputMode::AsIs, work, sink) ||
          sink.bytes() != tga)
        finding();
    }
    if (!madePng) continue;
    ssh::SshTexture texture;
    ssh::TextureRelease release{texture};
    grim::MemorySource source(file);
    if (!ssh::read_ssh_image(texture, source, index).ok()) finding();
    const auto decoded = grimkit::fixtures::decode_png(png);
    if (!decoded.ok || decoded.picture.rgba != expected_picture(texture).rgba) finding();
  }
  return 0;
}
