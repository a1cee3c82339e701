// Fuzz target: one SSH file, converted in every output mode with a fresh
// work area each time into a file of an output tree in memory, as the
// program writes its files, messages discarded. What each mode wrote is
// read back with the tests' own TGA reader and must show the texture's
// pixels as worked out here, from the loaded texture and the rules of each
// mode, apart from the writers: a wrong but well-formed file is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/input_file.h"
#include "memory_tree.h"
#include "pigmentor/tree_file_sink.h"
#include "pigmentor/driver.h"
#include "texture_convert.h"
#include "tga_decode.h"

namespace {

using namespace pigmentor;
using namespace ssh;
using namespace tga;
using fixtures::Rgba;

[[noreturn]] void finding() { std::abort(); }

struct Expected {
  fixtures::Picture picture;
  // The as-is mode keeps an index beyond the declared colours, which then
  // points past the colour map.
  bool indexOutsideMap = false;
  // The shrink mode encodes every whole pixel of the pixel data, also those
  // after the image's last row.
  bool packetsPastImage = false;
  // The pixel data is exactly the image's, so nothing follows it.
  bool exact = false;
};

// The palette in index order: the file stores, in every group of 32
// entries, entries 8-15 and 16-23 exchanged; the first exchange is always
// made, the later ones while they start below the number of entries read.
std::array<PaletteEntry, kPaletteSlots> palette_in_index_order(const SshTexture& t) {
  std::array<PaletteEntry, kPaletteSlots> palette = t.palette;
  if (t.pixelType != kIndexed8) return palette;
  for (std::size_t j = 8;; j += 32) {
    for (std::size_t k = 0; k < 8; ++k) std::swap(palette[j + k], palette[j + 8 + k]);
    if (j + 32 >= t.paletteEntries || j + 32 + 16 > kPaletteSlots) break;
  }
  return palette;
}

// The shrink mode's opacity test: the first paletteEntries slots of the
// palette in index order (so for an 8-bit image with fewer than 24 entries
// also slots that the exchange filled from beyond those read, which are
// zero), or else every 4-byte group of the pixel data.
bool alpha_all_opaque(const SshTexture& t, const std::array<PaletteEntry, kPaletteSlots>& palette) {
  const auto pixels = t.pixels.span();
  if (t.paletteEntries != 0) {
    for (std::size_t k = 0; k < t.paletteEntries; ++k)
      if (palette[k][3] != 0xFF) return false;
    return true;
  }
  for (std::size_t k = 0; k + 4 <= pixels.size(); k += 4)
    if (pixels[k + 3] != 0xFF) return false;
  return true;
}

Expected expected_picture(const SshTexture& t, OutputMode mode) {
  Expected e;
  const std::size_t count = std::size_t{t.width} * t.height;
  e.picture = {t.width, t.height, fixtures::Bytes(count * 4)};
  const auto pixels = t.pixels.span();
  const auto put = [&](std::size_t k, Rgba colour) {
    e.picture.set(static_cast<int>(k % t.width), static_cast<int>(k / t.width), colour);
  };
  if (is_paletted(t.pixelType)) {
    e.exact = true;
    const auto palette = palette_in_index_order(t);
    const bool opaque = alpha_all_opaque(t, palette);
    for (std::size_t k = 0; k < count; ++k) {
      const unsigned index = t.pixelType == kIndexed4 ? (pixels[k / 2] >> (k % 2 * 4)) & 0x0F : pixels[k];
      Rgba colour{};
      if (index < t.paletteColours) colour = palette[index];
      else if (mode == OutputMode::AsIs) e.indexOutsideMap = true;
      if (mode == OutputMode::Shrink && opaque) colour[3] = 0xFF;
      put(k, colour);
    }
    return e;
  }
  const std::size_t size = t.pixelType == kTruecolor24 ? 3 : 4;
  for (std::size_t k = 0; k < count; ++k)
    put(k, {pixels[k * size], pixels[k * size + 1], pixels[k * size + 2], size == 4 ? pixels[k * size + 3] : std::uint8_t{0xFF}});
  e.exact = pixels.size() == count * size;
  e.packetsPastImage = mode == OutputMode::Shrink && pixels.size() / size > count;
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  grim::SilentConsole console;
  SshTexture texture;
  grim::MemorySource source(input);
  const bool loaded = read_ssh_texture(texture, source, "texture", console) == 1;
  for (OutputMode mode : {OutputMode::Shrink, OutputMode::AsIs, OutputMode::TruecolorUpsideDown}) {
    TgaWorkArea work;
    grim::testing::MemoryTree tree;
    std::string error;
    if (!tree.create_file("texture.tga", error)) finding();
    TreeFileSink out(tree);
    const bool converted = fixtures::convert_texture_in_memory(input, mode, work, out);
    if (!tree.close_file(error) || out.failed()) finding();
    if (converted != loaded) finding();  // nothing but the reader refuses a texture here
    if (!converted) continue;
    const Expected expected = expected_picture(texture, mode);
    const fixtures::DecodedTga decoded = fixtures::decode_tga(tree.files["texture.tga"]);
    if (!decoded.ok) {
      if (expected.indexOutsideMap && decoded.error == "index outside the map") continue;
      if (expected.packetsPastImage && decoded.error == "packet beyond the image") continue;
      finding();
    }
    if (expected.indexOutsideMap) finding();
    if (decoded.picture.width != expected.picture.width || decoded.picture.height != expected.picture.height ||
        decoded.picture.rgba != expected.picture.rgba)
      finding();
    if (expected.exact && decoded.trailingBytes != 0) finding();
  }
  return 0;
}
