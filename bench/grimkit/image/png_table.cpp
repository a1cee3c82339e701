// The table of images on which the PNG writer's default is held against
// Pillow's: photo-like, painted (gradients, flat shapes, grain), a flat
// letter, a repeated tile, and paletted pictures. Writes each image's pixels
// into FOLDER as NAME.raw (NAME.pal: the palette, R G B per entry), and
// prints one line per image:
//   NAME WIDTH HEIGHT MODE BYTES_DEFAULT BYTES_SMALLEST_SUM
// MODE as Pillow names it (RGBA, RGB, P); the bytes are those of our PNG
// with the default settings and with the "smallest sum" row filter choice.
//   grimkit_png_table <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "grimkit/fault_text.h"
#include "png/png.h"
#include "photo_picture.h"
#include "ssh_fixture.h"

namespace {

namespace pf = pigmentor::fixtures;
using Bytes = std::vector<std::uint8_t>;

struct TableImage {
  std::string name;
  std::uint32_t width, height;
  png::PngColour colour;
  Bytes pixels;
  Bytes palette;  // paletted: R, G, B per entry
};

Bytes rgb_of(const Bytes& rgba) {
  Bytes rgb;
  for (std::size_t k = 0; k < rgba.size(); k += 4) rgb.insert(rgb.end(), &rgba[k], &rgba[k] + 3);
  return rgb;
}

Bytes opaque(Bytes rgba) {
  for (std::size_t k = 3; k < rgba.size(); k += 4) rgba[k] = 0xFF;
  return rgba;
}

TableImage paletted(std::string name, const pf::Picture& picture) {
  const pf::Indexed indexed = pf::index_colours(picture, 256);
  TableImage image{std::move(name), static_cast<std::uint32_t>(picture.width),
                   static_cast<std::uint32_t>(picture.height), png::PngColour::palette, indexed.indices, {}};
  for (const auto& c : indexed.palette) image.palette.insert(image.palette.end(), c.begin(), c.begin() + 3);
  return image;
}

std::vector<TableImage> table() {
  using png::PngColour;
  const Bytes photo = grimkit::bench::photo_picture(1024, 1024, 3);
  const pf::Picture painted = pf::painted_picture(1024, 768, 2, true);
  const Bytes tile = grimkit::bench::photo_picture(64, 64, 5);
  Bytes tiled;
  for (std::size_t y = 0; y < 1024; ++y)
    for (std::size_t x = 0; x < 1024; ++x) {
      const std::uint8_t* p = &tile[((y % 64) * 64 + x % 64) * 4];
      tiled.insert(tiled.end(), p, p + 3);
    }
  return {
      {"photo_rgba", 1024, 1024, PngColour::rgba, photo, {}},
      {"photo_rgb", 1024, 1024, PngColour::rgb, rgb_of(photo), {}},
      {"painted_rgba", 1024, 768, PngColour::rgba, painted.rgba, {}},
      {"painted_rgb", 1024, 768, PngColour::rgb, rgb_of(painted.rgba), {}},
      {"letter_rgb", 512, 512, PngColour::rgb, rgb_of(pf::f_picture(512, 512).rgba), {}},
      {"tiled_rgb", 1024, 1024, PngColour::rgb, tiled, {}},
      paletted("painted_p8", pf::quantise_332(pf::painted_picture(1024, 768, 2))),
      paletted("photo_p8", pf::quantise_332(pf::Picture{1024, 1024, opaque(photo)})),
      paletted("letter_p4", pf::f_picture(512, 512)),
  };
}

using grimkit::bench::write_whole_file;

std::size_t png_size(const TableImage& t, png::PngRowFilter choice) {
  png::PngImage image;
  image.width = t.width;
  image.height = t.height;
  image.colour = t.colour;
  image.pixels = t.pixels;
  image.palette = t.palette;
  image.bit_depth = t.palette.size() <= 16 * 3 ? 4 : 8;
  std::vector<std::uint8_t> png;
  png::PngWriteFault fault;
  png::PngOptions options;
  options.row_filter = choice;
  if (!png::write_png(image, options, png, fault)) {
    std::fprintf(stderr, "%s: %s\n", t.name.c_str(), grimkit::fault_text(fault).c_str());
    return 0;
  }
  return png.size();
}

const char* mode_of(png::PngColour colour) {
  switch (colour) {
    case png::PngColour::rgb: return "RGB";
    case png::PngColour::rgba: return "RGBA";
    case png::PngColour::palette: return "P";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const TableImage& t : table()) {
    if (!write_whole_file(folder + "/" + t.name + ".raw", t.pixels) ||
        (!t.palette.empty() && !write_whole_file(folder + "/" + t.name + ".pal", t.palette))) {
      std::perror(t.name.c_str());
      return 1;
    }
    std::printf("%s %u %u %s %zu %zu\n", t.name.c_str(), t.width, t.height, mode_of(t.colour),
                png_size(t, png::PngRowFilter::smallest_file), png_size(t, png::PngRowFilter::smallest_sum));
  }
  return 0;
}
