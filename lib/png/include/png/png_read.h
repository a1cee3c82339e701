#pragma once

// Reading a PNG file into RGBA pixels, top row first: every colour type and
// bit depth, interlaced or not, with the transparency of tRNS. Every chunk's
// length and CRC is checked. The image data is inflated in steps into a
// buffer that grows with what the zlib stream really gives, up to the
// image's raw size, so a header that declares a huge image takes no more
// memory than the compressed data backs; data past what the image needs is
// ignored. Samples of 16 bits become 8 as (v * 255 + 32767) / 65535, i.e.
// v / 257 rounded to the nearest.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "bytes/rgba_pixels.h"

namespace png {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// True when `file` begins with the PNG signature.
bool is_png(std::span<const std::uint8_t> file);

// Why a file is not read as a picture.
enum class PngReadError : std::uint8_t {
  none,
  not_png,                 // no signature
  no_iend,                 // the chunks end before IEND
  chunk_past_end,
  bad_crc,
  bad_ihdr,                // an IHDR chunk that is not 13 bytes
  unknown_form,            // IHDR names a depth, colour type or method that does not exist
  no_pixels,               // width, height: one of them is 0
  too_large,               // width, height: more than grim::kLargestReadImage pixels
  wrong_size,              // width, height: not the size the caller needs
  ihdr_not_first,
  bad_plte,
  unknown_critical_chunk,  // chunk
  no_ihdr,
  no_plte,                 // a paletted image without its palette
  data_too_large,          // more raw image data than 4 GiB
  inflate_start,           // the decompressor could not start
  data_damaged,            // the zlib stream is damaged or ends early
  unknown_filter,          // value: the filter type of a row
  index_without_entry,     // value: a pixel's palette index; x, y: the pixel (top row 0)
};

struct PngReadFault {
  PngReadError error = PngReadError::none;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned value = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::array<std::uint8_t, 4> chunk{};
  friend bool operator==(const PngReadFault&, const PngReadFault&) = default;
};

// Reads `file` into `image`. False, with the fault in `fault`, when it is no
// PNG file this reader takes, or (given `wanted`) when its IHDR declares
// another size than `wanted`.
bool read_png(std::span<const std::uint8_t> file, grim::RgbaPixels& image, PngReadFault& fault,
              std::optional<grim::PictureDimensions> wanted = std::nullopt);

}  // namespace png
