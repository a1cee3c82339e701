#include "tga/tga_read.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "bytes/byte_fields.h"

namespace tga {
namespace {

constexpr std::size_t kHeaderBytes = 18;

bool fail(TgaReadFault& fault, TgaReadError error) {
  fault = TgaReadFault{.error = error};
  return false;
}

struct Header {
  unsigned id_length = 0;
  unsigned map_type = 0;  // 1: a colour map follows the image ID
  unsigned type = 0;
  unsigned map_first = 0;
  unsigned map_length = 0;
  unsigned map_bits = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned bits = 0;
  unsigned descriptor = 0;
  unsigned kind() const { return type & 7; }  // 1 colour-mapped, 2 truecolor, 3 grey
  bool packed() const { return (type & 8) != 0; }
  std::size_t pixel_size() const { return (bits + 7) / 8; }
};

using Colour = std::array<std::uint8_t, 4>;

// A 16-bit pixel or map entry (5 bits each of red, green and blue) as RGBA.
Colour from_15_bits(const std::uint8_t* p) {
  const unsigned v = p[0] | (p[1] << 8);
  return {static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31), static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31),
          static_cast<std::uint8_t>((v & 31) * 255 / 31), 255};
}

// A colour map type and image type this reader knows: type 1, 2 or 3, with
// or without the run-length bit (8).
bool known_type(unsigned map_type, unsigned type) {
  const unsigned kind = type & 7;
  return map_type <= 1 && kind >= 1 && kind <= 3 && (type & ~0x0Bu) == 0;
}

// Reads and checks the header: a type that is known, a size that is taken
// (and the one wanted), a depth that fits the type.
bool read_header(std::span<const std::uint8_t> file, const std::optional<grim::PictureDimensions>& wanted, Header& h,
                 TgaReadFault& fault) {
  if (file.size() < kHeaderBytes) return fail(fault, TgaReadError::too_short);
  h.id_length = file[0];
  h.map_type = file[1];
  h.type = file[2];
  h.map_first = grim::load_le16(file, 3);
  h.map_length = grim::load_le16(file, 5);
  h.map_bits = file[7];
  h.width = grim::load_le16(file, 12);
  h.height = grim::load_le16(file, 14);
  h.bits = file[16];
  h.descriptor = file[17];
  const unsigned kind = h.kind();
  if (!known_type(h.map_type, h.type)) return fail(fault, TgaReadError::unknown_type);
  if (const grim::PictureSize size = grim::picture_size(h.width, h.height); size != grim::PictureSize::fits) {
    const bool none = size == grim::PictureSize::no_pixels;
    fault = {.error = none ? TgaReadError::no_pixels : TgaReadError::too_large, .width = h.width, .height = h.height};
    return false;
  }
  if (wanted && *wanted != grim::PictureDimensions{h.width, h.height}) {
    fault = {.error = TgaReadError::wrong_size, .width = h.width, .height = h.height};
    return false;
  }
  const bool bits_fit = kind == 2 ? h.bits == 16 || h.bits == 24 || h.bits == 32 : h.bits == 8;
  if (!bits_fit || (kind == 1 && h.map_type != 1)) return fail(fault, TgaReadError::depth_mismatch);
  return true;
}

// Reads the colour map at `at` (when there is one) and moves `at` past it:
// map[i] is the colour of index map_first + i.
bool read_map(std::span<const std::uint8_t> file, const Header& h, std::size_t& at, std::vector<Colour>& map,
              TgaReadFault& fault) {
  if (h.map_type != 1) return true;
  if (h.map_bits != 15 && h.map_bits != 16 && h.map_bits != 24 && h.map_bits != 32)
    return fail(fault, TgaReadError::map_entry_size);
  const std::size_t entry = (h.map_bits + 7) / 8;
  if (at > file.size() || std::size_t{h.map_length} * entry > file.size() - at)
    return fail(fault, TgaReadError::map_past_end);
  map.resize(h.map_length);
  for (unsigned i = 0; i < h.map_length; ++i) {
    const std::uint8_t* e = file.data() + at + i * entry;
    map[i] = entry == 2 ? from_15_bits(e) : Colour{e[2], e[1], e[0], entry == 4 ? e[3] : std::uint8_t{255}};
  }
  at += std::size_t{h.map_length} * entry;
  return true;
}

// The most pixel bytes that packets in `left` bytes of a file can give: each
// packet takes at least a head and one pixel, and gives at most 128 pixels.
std::size_t most_unpacked(std::size_t left, std::size_t pixel_size) {
  return left / (1 + pixel_size) * 128 * pixel_size;
}

// The stored pixels from `at` on, unpacked from run-length packets, `bytes`
// of them: a packet's run or raw pixels past the image's end are dropped.
// The buffer is only as large as the packets left in the file can fill.
bool unpack_runs(std::span<const std::uint8_t> file, std::size_t at, std::size_t pixel_size, std::size_t bytes,
                 std::vector<std::uint8_t>& stored, TgaReadFault& fault) {
  const auto from = [&](std::size_t offset) { return file.begin() + static_cast<std::ptrdiff_t>(offset); };
  if (at < file.size()) stored.reserve(std::min(bytes, most_unpacked(file.size() - at, pixel_size)));
  while (stored.size() < bytes) {
    if (at >= file.size()) return fail(fault, TgaReadError::packets_past_end);
    const unsigned head = file[at++];
    const std::size_t n = (head & 0x7F) + 1;
    const std::size_t take = head & 0x80 ? pixel_size : n * pixel_size;
    if (take > file.size() - at) return fail(fault, TgaReadError::packets_past_end);
    const std::size_t room = bytes - stored.size();
    if (head & 0x80) {
      for (std::size_t i = 0; i < n && stored.size() < bytes; ++i) stored.insert(stored.end(), from(at), from(at + pixel_size));
    } else {
      stored.insert(stored.end(), from(at), from(at + std::min(take, room)));
    }
    at += take;
  }
  return true;
}

// The stored pixels from `at` on, plain or packed.
bool read_stored(std::span<const std::uint8_t> file, const Header& h, std::size_t at, std::vector<std::uint8_t>& stored,
                 TgaReadFault& fault) {
  const std::size_t bytes = std::size_t{h.width} * h.height * h.pixel_size();
  if (h.packed()) return unpack_runs(file, at, h.pixel_size(), bytes, stored, fault);
  if (at > file.size() || bytes > file.size() - at) return fail(fault, TgaReadError::pixels_past_end);
  stored.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + bytes));
  return true;
}

// Turns the stored pixels into RGBA, top row first and left to right.
bool place_pixels(const Header& h, const std::vector<Colour>& map, std::span<const std::uint8_t> stored,
                  grim::RgbaPixels& image, TgaReadFault& fault) {
  const std::size_t count = std::size_t{h.width} * h.height;
  const std::size_t pixel_size = h.pixel_size();
  image.width = h.width;
  image.height = h.height;
  image.rgba.assign(count * 4, 0);
  const bool top_first = (h.descriptor & 0x20) != 0;
  const bool right_first = (h.descriptor & 0x10) != 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t sx = i % h.width, sy = i / h.width;
    const std::size_t x = right_first ? h.width - 1 - sx : sx;
    const std::size_t y = top_first ? sy : h.height - 1 - sy;
    const std::uint8_t* p = stored.data() + i * pixel_size;
    Colour colour{};
    if (h.kind() == 1) {
      if (p[0] < h.map_first || p[0] - h.map_first >= map.size()) {
        fault = TgaReadFault{.error = TgaReadError::index_without_entry, .index = p[0],
                             .x = static_cast<std::uint32_t>(x), .y = static_cast<std::uint32_t>(y)};
        return false;
      }
      colour = map[p[0] - h.map_first];
    } else if (h.kind() == 3) {
      colour = {p[0], p[0], p[0], 255};
    } else if (pixel_size == 2) {
      colour = from_15_bits(p);
    } else {
      colour = {p[2], p[1], p[0], pixel_size == 4 ? p[3] : std::uint8_t{255}};
    }
    std::memcpy(image.rgba.data() + (y * h.width + x) * 4, colour.data(), colour.size());
  }
  return true;
}

}  // namespace

bool looks_like_tga(std::span<const std::uint8_t> file) {
  return file.size() < 3 || known_type(file[1], file[2]);
}

bool read_tga(std::span<const std::uint8_t> file, grim::RgbaPixels& image, TgaReadFault& fault,
              std::optional<grim::PictureDimensions> wanted) {
  Header h;
  if (!read_header(file, wanted, h, fault)) return false;
  std::size_t at = kHeaderBytes + h.id_length;
  std::vector<Colour> map;
  if (!read_map(file, h, at, map, fault)) return false;
  std::vector<std::uint8_t> stored;
  if (!read_stored(file, h, at, stored, fault)) return false;
  return place_pixels(h, map, stored, image, fault);
}

}  // namespace tga
