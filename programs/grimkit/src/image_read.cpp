#include "grimkit/image_read.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "bytes/byte_fields.h"
#include "platform/console.h"

namespace grimkit {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

bool size_allowed(std::uint32_t width, std::uint32_t height, std::string& error) {
  if (width == 0 || height == 0) return fail(error, "the image has no pixels");
  if (std::uint64_t{width} * height > kLargestReadImage)
    return fail(error, grim::format_text("the image is %ux%u pixels, more than this program reads", width, height));
  return true;
}

// --- PNG

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned depth = 0;
  unsigned colour = 0;
  bool interlaced = false;
};

// Samples per pixel of a colour type (0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA).
unsigned channels_of(unsigned colour) {
  switch (colour) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

bool depth_allowed(unsigned colour, unsigned depth) {
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the filters of one pass (`rows` rows of `row_bytes` bytes, each behind
// its filter byte), in place; `step` is the bytes per pixel, at least 1.
bool unfilter(std::span<std::uint8_t> data, std::size_t rows, std::size_t row_bytes, std::size_t step,
              std::string& error) {
  const std::uint8_t* previous = nullptr;
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = data.data() + y * (row_bytes + 1);
    const std::uint8_t filter = row[0];
    std::uint8_t* line = row + 1;
    for (std::size_t x = 0; x < row_bytes; ++x) {
      const int a = x >= step ? line[x - step] : 0;
      const int b = previous != nullptr ? previous[x] : 0;
      const int c = previous != nullptr && x >= step ? previous[x - step] : 0;
      switch (filter) {
        case 0: break;
        case 1: line[x] = static_cast<std::uint8_t>(line[x] + a); break;
        case 2: line[x] = static_cast<std::uint8_t>(line[x] + b); break;
        case 3: line[x] = static_cast<std::uint8_t>(line[x] + (a + b) / 2); break;
        case 4: line[x] = static_cast<std::uint8_t>(line[x] + paeth(a, b, c)); break;
        default: return fail(error, grim::format_text("a row has the unknown filter type %u", filter));
      }
    }
    previous = line;
  }
  return true;
}

struct PngColours {
  std::array<std::array<std::uint8_t, 4>, 256> palette{};
  std::size_t palette_size = 0;
  bool has_key = false;  // tRNS of a grey or RGB image: one colour that is transparent
  std::array<std::uint16_t, 3> key{};
};

// Sample `index` of a row of `depth`-bit samples.
unsigned sample(const std::uint8_t* line, std::size_t index, unsigned depth) {
  switch (depth) {
    case 16: return (unsigned{line[2 * index]} << 8) | line[2 * index + 1];
    case 8: return line[index];
    default: {
      const std::size_t bit = index * depth;
      return (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }
  }
}

// Turns one pixel of a row into RGBA.
bool pixel_of(const PngHeader& h, const PngColours& colours, const std::uint8_t* line, std::size_t x,
              std::uint8_t* out, std::string& error) {
  const unsigned n = channels_of(h.colour);
  unsigned s[4] = {0, 0, 0, 0};
  for (unsigned c = 0; c < n; ++c) s[c] = sample(line, x * n + c, h.depth);
  const auto to8 = [&](unsigned value) -> std::uint8_t {
    if (h.depth == 16) return static_cast<std::uint8_t>((value * 255 + 32767) / 65535);
    return static_cast<std::uint8_t>(value * 255 / ((1u << h.depth) - 1));
  };
  switch (h.colour) {
    case 3:
      if (s[0] >= colours.palette_size)
        return fail(error, grim::format_text("a pixel uses the colour %u, which the palette lacks", s[0]));
      std::memcpy(out, colours.palette[s[0]].data(), 4);
      return true;
    case 0:
      out[0] = out[1] = out[2] = to8(s[0]);
      out[3] = colours.has_key && s[0] == colours.key[0] ? 0 : 255;
      return true;
    case 4:
      out[0] = out[1] = out[2] = to8(s[0]);
      out[3] = to8(s[1]);
      return true;
    case 2:
      out[0] = to8(s[0]);
      out[1] = to8(s[1]);
      out[2] = to8(s[2]);
      out[3] = colours.has_key && s[0] == colours.key[0] && s[1] == colours.key[1] && s[2] == colours.key[2] ? 0 : 255;
      return true;
    default:
      out[0] = to8(s[0]);
      out[1] = to8(s[1]);
      out[2] = to8(s[2]);
      out[3] = to8(s[3]);
      return true;
  }
}

struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kSinglePass[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint64_t pass_extent(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (std::uint64_t{size} - start + step - 1) / step : 0;
}

std::uint64_t row_bytes_of(const PngHeader& h, std::uint64_t width) {
  return (width * channels_of(h.colour) * h.depth + 7) / 8;
}

bool inflate_all(std::span<const std::uint8_t> compressed, std::vector<std::uint8_t>& out, std::string& error) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return fail(error, "the decompressor could not start");
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_FINISH);
  const bool filled = stream.avail_out == 0;
  inflateEnd(&stream);
  if (status != Z_STREAM_END || !filled) return fail(error, "its image data is damaged or too short");
  return true;
}

}  // namespace

bool read_png(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error) {
  if (file.size() < 8 || !std::equal(kPngSignature.begin(), kPngSignature.end(), file.begin()))
    return fail(error, "it is not a PNG file");
  PngHeader h;
  PngColours colours;
  std::vector<std::uint8_t> compressed;
  bool have_header = false, ended = false;
  std::size_t at = 8;
  while (!ended) {
    if (file.size() - at < 12) return fail(error, "it ends before its IEND chunk");
    const std::uint32_t length = grim::load_be32(file, at);
    if (length > file.size() - at - 12) return fail(error, "a chunk reaches past the end of the file");
    const auto type = file.subspan(at + 4, 4);
    const auto data = file.subspan(at + 8, length);
    const std::uint32_t stored_crc = grim::load_be32(file, at + 8 + length);
    if (crc32(0, type.data(), 4 + length) != stored_crc) return fail(error, "a chunk fails its CRC check");
    const std::string name(type.begin(), type.end());
    if (name == "IHDR") {
      if (length != 13) return fail(error, "its IHDR chunk is damaged");
      h.width = grim::load_be32(data, 0);
      h.height = grim::load_be32(data, 4);
      h.depth = data[8];
      h.colour = data[9];
      h.interlaced = data[12] == 1;
      if (!depth_allowed(h.colour, h.depth) || data[10] != 0 || data[11] != 0 || data[12] > 1)
        return fail(error, "its IHDR chunk names a form of PNG that does not exist");
      if (!size_allowed(h.width, h.height, error)) return false;
      have_header = true;
    } else if (!have_header) {
      return fail(error, "it does not begin with an IHDR chunk");
    } else if (name == "PLTE") {
      if (length % 3 != 0 || length / 3 > 256) return fail(error, "its PLTE chunk is damaged");
      colours.palette_size = length / 3;
      for (std::size_t i = 0; i < colours.palette_size; ++i)
        colours.palette[i] = {data[3 * i], data[3 * i + 1], data[3 * i + 2], 255};
    } else if (name == "tRNS") {
      if (h.colour == 3) {
        for (std::size_t i = 0; i < length && i < 256; ++i) colours.palette[i][3] = data[i];
      } else if (h.colour == 0 && length >= 2) {
        colours.has_key = true;
        colours.key[0] = grim::load_be16(data, 0);
      } else if (h.colour == 2 && length >= 6) {
        colours.has_key = true;
        for (unsigned c = 0; c < 3; ++c) colours.key[c] = grim::load_be16(data, 2 * c);
      }
    } else if (name == "IDAT") {
      compressed.insert(compressed.end(), data.begin(), data.end());
    } else if (name == "IEND") {
      ended = true;
    } else if ((type[0] & 0x20) == 0) {
      return fail(error, "it holds the critical chunk " + grim::printable(name) + ", which this program does not know");
    }
    at += 12 + std::size_t{length};
  }
  if (!have_header) return fail(error, "it has no IHDR chunk");
  if (h.colour == 3 && colours.palette_size == 0) return fail(error, "it is paletted but has no PLTE chunk");
  // Key colours are compared with samples of the file's own depth.
  const std::span<const Pass> passes = h.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kSinglePass);
  std::uint64_t total = 0;
  for (const Pass& p : passes) {
    const std::uint64_t w = pass_extent(h.width, p.x0, p.dx), rows = pass_extent(h.height, p.y0, p.dy);
    if (w != 0 && rows != 0) total += rows * (row_bytes_of(h, w) + 1);
  }
  if (total > std::numeric_limits<uInt>::max()) return fail(error, "its image data is larger than this program reads");
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(total));
  if (!inflate_all(compressed, raw, error)) return false;

  image.width = h.width;
  image.height = h.height;
  image.rgba.assign(std::size_t{h.width} * h.height * 4, 0);
  const std::size_t step = std::max<std::size_t>(1, channels_of(h.colour) * h.depth / 8);
  std::size_t offset = 0;
  for (const Pass& p : passes) {
    const std::uint64_t w = pass_extent(h.width, p.x0, p.dx), rows = pass_extent(h.height, p.y0, p.dy);
    if (w == 0 || rows == 0) continue;
    const std::size_t row_bytes = static_cast<std::size_t>(row_bytes_of(h, w));
    const auto pass = std::span<std::uint8_t>(raw).subspan(offset, rows * (row_bytes + 1));
    if (!unfilter(pass, rows, row_bytes, step, error)) return false;
    for (std::size_t y = 0; y < rows; ++y) {
      const std::uint8_t* line = pass.data() + y * (row_bytes + 1) + 1;
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t px = p.x0 + x * p.dx, py = p.y0 + y * p.dy;
        if (!pixel_of(h, colours, line, x, image.rgba.data() + (py * h.width + px) * 4, error)) return false;
      }
    }
    offset += pass.size();
  }
  return true;
}

// --- TGA

bool read_tga(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error) {
  if (file.size() < 18) return fail(error, "it is too short for a TGA header");
  const unsigned id_length = file[0], map_type = file[1], type = file[2];
  const unsigned map_first = grim::load_le16(file, 3), map_length = grim::load_le16(file, 5), map_bits = file[7];
  const std::uint32_t width = grim::load_le16(file, 12), height = grim::load_le16(file, 14);
  const unsigned bits = file[16], descriptor = file[17];
  const unsigned kind = type & 7;  // 1 colour-mapped, 2 truecolor, 3 grey
  const bool packed = (type & 8) != 0;
  if (map_type > 1 || kind < 1 || kind > 3 || (type & ~0x0Bu) != 0) return fail(error, "it is not a TGA image of a known type");
  if (!size_allowed(width, height, error)) return false;
  const bool bits_fit = kind == 1   ? bits == 8
                        : kind == 2 ? bits == 16 || bits == 24 || bits == 32
                                    : bits == 8;
  if (!bits_fit || (kind == 1 && map_type != 1)) return fail(error, "its pixel depth does not fit its image type");

  std::size_t at = 18 + id_length;
  std::vector<std::array<std::uint8_t, 4>> map;
  if (map_type == 1) {
    if (map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32)
      return fail(error, "its colour map entries have an unknown size");
    const std::size_t entry = (map_bits + 7) / 8;
    if (at > file.size() || std::size_t{map_length} * entry > file.size() - at)
      return fail(error, "its colour map reaches past the end of the file");
    map.resize(map_first + map_length);
    for (unsigned i = 0; i < map_length; ++i) {
      const std::uint8_t* e = file.data() + at + i * entry;
      auto& m = map[map_first + i];
      if (entry == 2) {
        const unsigned v = e[0] | (e[1] << 8);
        m = {static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31), static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31),
             static_cast<std::uint8_t>((v & 31) * 255 / 31), 255};
      } else {
        m = {e[2], e[1], e[0], entry == 4 ? e[3] : std::uint8_t{255}};
      }
    }
    at += std::size_t{map_length} * entry;
  }
  const std::size_t pixel_size = (bits + 7) / 8;
  const std::size_t count = std::size_t{width} * height;
  // The stored pixels, unpacked from run-length packets where they are packed.
  std::vector<std::uint8_t> stored;
  if (!packed) {
    if (at > file.size() || count * pixel_size > file.size() - at) return fail(error, "its pixels reach past the end of the file");
    stored.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                  file.begin() + static_cast<std::ptrdiff_t>(at + count * pixel_size));
  } else {
    stored.reserve(count * pixel_size);
    while (stored.size() < count * pixel_size) {
      if (at >= file.size()) return fail(error, "its run-length packets reach past the end of the file");
      const unsigned head = file[at++];
      const std::size_t n = (head & 0x7F) + 1;
      const std::size_t take = head & 0x80 ? pixel_size : n * pixel_size;
      if (take > file.size() - at) return fail(error, "its run-length packets reach past the end of the file");
      const std::size_t room = count * pixel_size - stored.size();
      if (head & 0x80) {
        for (std::size_t i = 0; i < n && stored.size() < count * pixel_size; ++i)
          stored.insert(stored.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                        file.begin() + static_cast<std::ptrdiff_t>(at + pixel_size));
      } else {
        const std::size_t copy = std::min(take, room);
        stored.insert(stored.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + copy));
      }
      at += take;
    }
  }
  image.width = width;
  image.height = height;
  image.rgba.assign(count * 4, 0);
  const bool top_first = (descriptor & 0x20) != 0;
  const bool right_first = (descriptor & 0x10) != 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t sx = i % width, sy = i / width;
    const std::size_t x = right_first ? width - 1 - sx : sx;
    const std::size_t y = top_first ? sy : height - 1 - sy;
    const std::uint8_t* p = stored.data() + i * pixel_size;
    std::uint8_t* out = image.rgba.data() + (y * width + x) * 4;
    if (kind == 1) {
      if (p[0] >= map.size()) return fail(error, grim::format_text("a pixel uses the colour %u, which the colour map lacks", p[0]));
      std::memcpy(out, map[p[0]].data(), 4);
    } else if (kind == 3) {
      out[0] = out[1] = out[2] = p[0];
      out[3] = 255;
    } else if (pixel_size == 2) {
      const unsigned v = p[0] | (p[1] << 8);
      out[0] = static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31);
      out[1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31);
      out[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
      out[3] = 255;
    } else {
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      out[3] = pixel_size == 4 ? p[3] : 255;
    }
  }
  return true;
}

bool read_image(std::span<const std::uint8_t> file, RgbaPixels& image, std::string& error) {
  if (file.size() >= 8 && std::equal(kPngSignature.begin(), kPngSignature.end(), file.begin()))
    return read_png(file, image, error);
  return read_tga(file, image, error);
}

}  // namespace grimkit
