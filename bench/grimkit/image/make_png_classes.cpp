// The classes of pictures on which `grimkit extract` is held against
// Pillow's save (scripts/bench-png.sh). For each class it writes into FOLDER
// the texture NAME.ssh and the very same pixels as Pillow takes them:
// NAME.raw (RGBA, RGB or palette indices) and, for paletted ones, NAME.pal
// (R, G, B per entry). It prints one line per texture:
//   NAME WIDTH HEIGHT MODE
// The classes: photo-like with alpha, opaque photo, noisy photo, flat-colour
// art, all 4096 x 4096 and 32-bit, a 4096 x 4096 8-bit paletted picture, and
// FOLDER/small/: 200 small textures (16 to 256 pixels a side), every other
// one 8-bit paletted, the others 32-bit. SIDE makes the large ones smaller.
//   make_grimkit_png_classes <folder> [side]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "photo_picture.h"
#include "ssh_fixture.h"

namespace {

namespace pf = pigmentor::fixtures;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t mix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  return h ^ (h >> 16);
}

pf::Picture photo(int width, int height, std::uint32_t seed, bool alpha) {
  pf::Picture p{width, height, grimkit::bench::photo_picture(static_cast<std::uint32_t>(width),
                                                             static_cast<std::uint32_t>(height), seed)};
  if (!alpha)
    for (std::size_t k = 3; k < p.rgba.size(); k += 4) p.rgba[k] = 0xFF;
  return p;
}

// The opaque photo with strong sensor noise: every channel of every pixel
// moved by up to +-24.
pf::Picture noisy(int side) {
  pf::Picture p = photo(side, side, 7, false);
  for (std::size_t k = 0; k < p.rgba.size(); ++k) {
    if (k % 4 == 3) continue;
    const int v = p.rgba[k] + static_cast<int>(mix(static_cast<std::uint32_t>(k)) % 49) - 24;
    p.rgba[k] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return p;
}

// Flat-colour art: a background and a few hundred discs and boxes of flat
// colours from a small set, opaque, hard-edged.
pf::Picture flat_art(int side) {
  pf::Picture p{side, side, Bytes(std::size_t(side) * side * 4)};
  const pf::Rgba colours[] = {{0x20, 0x30, 0x60, 0xFF}, {0xE0, 0xC0, 0x40, 0xFF}, {0xC0, 0x30, 0x30, 0xFF},
                              {0x30, 0xA0, 0x50, 0xFF}, {0xF0, 0xF0, 0xE8, 0xFF}, {0x10, 0x10, 0x10, 0xFF},
                              {0x80, 0x50, 0xB0, 0xFF}, {0x40, 0xB0, 0xD0, 0xFF}};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) p.set(x, y, colours[0]);
  for (std::uint32_t s = 0; s < 300; ++s) {
    const int cx = static_cast<int>(mix(s * 4 + 1) % side), cy = static_cast<int>(mix(s * 4 + 2) % side);
    const int r = 20 + static_cast<int>(mix(s * 4 + 3) % (side / 10));
    const pf::Rgba c = colours[1 + mix(s * 4 + 4) % 7];
    const bool disc = s % 2 == 0;
    for (int y = std::max(0, cy - r); y < std::min(side, cy + r); ++y)
      for (int x = std::max(0, cx - r); x < std::min(side, cx + r); ++x)
        if (!disc || (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) p.set(x, y, c);
  }
  return p;
}

struct Texture {
  std::string name;
  pf::Picture picture;
  bool paletted = false;
};

using grimkit::bench::write_whole_file;

// Writes the texture and Pillow's pixels; prints its line. The mode is what
// grimkit writes: RGB for 32-bit pictures whose every alpha is 0xFF.
bool write_texture(const std::string& folder, const Texture& t) {
  const std::string base = folder + "/" + t.name;
  std::string mode = "RGBA";
  Bytes raw = t.picture.rgba, palette;
  if (t.paletted) {
    const pf::Indexed indexed = pf::index_colours(t.picture, 256);
    if (indexed.palette.empty()) return false;
    mode = "P";
    raw = indexed.indices;
    for (const auto& c : indexed.palette) palette.insert(palette.end(), c.begin(), c.begin() + 3);
  } else {
    bool opaque = true;
    for (std::size_t k = 3; k < raw.size() && opaque; k += 4) opaque = raw[k] == 0xFF;
    if (opaque) {
      mode = "RGB";
      Bytes rgb;
      rgb.reserve(raw.size() / 4 * 3);
      for (std::size_t k = 0; k < raw.size(); k += 4) rgb.insert(rgb.end(), &raw[k], &raw[k] + 3);
      raw = std::move(rgb);
    }
  }
  const Bytes ssh = pf::make_ssh(t.paletted ? pf::ssh_8bit(t.picture) : pf::ssh_32bit(t.picture));
  if (!write_whole_file(base + ".ssh", ssh) || !write_whole_file(base + ".raw", raw) ||
      (!palette.empty() && !write_whole_file(base + ".pal", palette)))
    return false;
  std::printf("%s %d %d %s\n", t.name.c_str(), t.picture.width, t.picture.height, mode.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int kSide = argc == 3 ? std::atoi(argv[2]) : 4096;
  if ((argc != 2 && argc != 3) || kSide < 64 || kSide > 65535) {
    std::fprintf(stderr, "usage: %s <folder> [side: 64 to 65535, default 4096]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<Texture> textures;
  textures.push_back({"photo_alpha", photo(kSide, kSide, 1, true)});
  textures.push_back({"photo_opaque", photo(kSide, kSide, 3, false)});
  textures.push_back({"photo_noisy", noisy(kSide)});
  textures.push_back({"flat_art", flat_art(kSide)});
  textures.push_back({"paletted", pf::quantise_332(photo(kSide, kSide, 5, false)), true});
  for (const Texture& t : textures)
    if (!write_texture(folder, t)) {
      std::perror(t.name.c_str());
      return 1;
    }
  for (int k = 0; k < 200; ++k) {
    const int side = 16 << (k % 5);  // 16 to 256
    const auto seed = static_cast<std::uint32_t>(100 + k);
    char name[32];
    std::snprintf(name, sizeof name, "small/%03d", k);
    Texture t{name, k % 4 < 2 ? pf::painted_picture(side, side, seed, k % 4 == 1) : photo(side, side, seed, k % 4 == 3),
              k % 2 == 0};
    if (t.paletted) t.picture = pf::quantise_332(t.picture);
    if (!write_texture(folder, t)) {
      std::perror(name);
      return 1;
    }
  }
  return 0;
}
