/*
 * Decodes a TGA file in one forward pass: header, colour map, then pixels, with one offset moving
 * through the bytes. Pixels are first collected in file order and only at the end placed in an
 * upright picture. Each length is checked before the bytes are read, and the first violation ends
 * the decoding with its reason. The checks are stricter than a general reader's, because they also
 * pin down the header fields that the converter is expected to write.
 */
#include "tga_decode.h"

namespace pigmentor::test {

DecodedTga decode_tga(const fixture::Bytes& f) {
  DecodedTga d;
  // Returns a copy of the result so far; the picture is still empty then, since it is filled only
  // after all checks have passed.
  auto fail = [&](const std::string& why) {
    d.ok = false;
    d.error = why;
    return d;
  };
  if (f.size() < 18) return fail("short header");
  const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(f[at] | (f[at + 1] << 8)); };
  const unsigned mapType = f[1], type = f[2], mapLength = u16(5), entryBits = f[7];
  const int width = static_cast<int>(u16(12)), height = static_cast<int>(u16(14));
  const unsigned depth = f[16], descriptor = f[17];
  d.imageType = static_cast<int>(type);
  if (f[0] != 0 || u16(3) != 0 || u16(8) != 0 || u16(10) != 0) return fail("unexpected id/origin fields");
  if ((descriptor & 0xC0) != 0) return fail("descriptor bits 6-7 set");

  std::size_t at = 18;
  std::vector<fixture::Rgba> map;
  if (mapType == 1) {
    if (entryBits != 24 && entryBits != 32) return fail("map entry size");
    const std::size_t entry = entryBits / 8;
    if (f.size() < at + mapLength * entry) return fail("short colour map");
    // File entries are blue, green, red and perhaps alpha; they are turned into RGBA here, with FF
    // as the alpha of a 24-bit entry.
    for (unsigned k = 0; k < mapLength; ++k, at += entry)
      map.push_back({f[at + 2], f[at + 1], f[at], entry == 4 ? f[at + 3] : std::uint8_t{0xFF}});
  } else if (mapLength != 0 || entryBits != 0) {
    return fail("map fields without a map");
  }

  const bool indexed = type == 1 || type == 9;
  if (indexed != (mapType == 1)) return fail("image type and map type disagree");
  if (!(type == 1 || type == 2 || type == 9 || type == 10)) return fail("image type");
  const std::size_t valueSize = depth / 8;
  if ((indexed && depth != 8) || (!indexed && depth != 24 && depth != 32)) return fail("pixel depth");
  const unsigned alphaBits = descriptor & 0x0F;
  // Truecolor needs 8 alpha bits at depth 32 and none at 24. An indexed file has depth 8, so it
  // may state 0, or 8 if its map entries have 32 bits.
  if (alphaBits != (depth == 32 ? 8u : 0u) && !(indexed && alphaBits == (entryBits == 32 ? 8u : 0u)))
    return fail("alpha bits");

  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<fixture::Rgba> stored;
  stored.reserve(count);
  // Tests the index only; the caller must have made sure that the bytes at p exist.
  const auto take = [&](std::size_t p) -> bool {
    if (indexed) {
      if (f[p] >= map.size()) return false;
      stored.push_back(map[f[p]]);
    } else {
      stored.push_back({f[p + 2], f[p + 1], f[p], valueSize == 4 ? f[p + 3] : std::uint8_t{0xFF}});
    }
    return true;
  };
  if (type == 1 || type == 2) {
    if (f.size() < at + count * valueSize) return fail("short pixel data");
    for (std::size_t k = 0; k < count; ++k, at += valueSize)
      if (!take(at)) return fail("index outside the map");
  } else {
    while (stored.size() < count) {
      if (at >= f.size()) return fail("short packet data");
      const unsigned header = f[at++];
      // The low seven bits hold the count less one: 83 is a run of 4 pixels, 03 a raw packet of 4.
      const std::size_t n = (header & 0x7F) + 1u;
      // Compares the rows of the packet's first and last pixel. At width 4, with 3 pixels stored
      // and n = 2, these are 3 / 4 = 0 and 4 / 4 = 1, so it crosses. This is only recorded, not
      // refused.
      if (width > 0 && stored.size() / width != (stored.size() + n - 1) / width) d.packetCrossesRow = true;
      if (stored.size() + n > count) return fail("packet beyond the image");
      if (header & 0x80) {
        if (at + valueSize > f.size()) return fail("short run value");
        for (std::size_t k = 0; k < n; ++k)
          if (!take(at)) return fail("index outside the map");
        // A run stores its value once, so the offset moves on after all repeats.
        at += valueSize;
      } else {
        if (at + n * valueSize > f.size()) return fail("short raw packet");
        for (std::size_t k = 0; k < n; ++k, at += valueSize)
          if (!take(at)) return fail("index outside the map");
      }
    }
  }
  d.trailingBytes = f.size() - at;

  d.picture = {width, height, fixture::Bytes(count * 4)};
  const bool topFirst = (descriptor & 0x20) != 0;
  // Without descriptor bit 20 the first stored row is the bottom one and goes to height - 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      d.picture.set(x, topFirst ? y : height - 1 - y, stored[static_cast<std::size_t>(y) * width + x]);
  d.ok = true;
  return d;
}

}  // namespace pigmentor::test
