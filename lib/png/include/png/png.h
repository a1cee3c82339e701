#pragma once

// A PNG writer: signature, IHDR, PLTE and tRNS (paletted images), IDAT,
// IEND, each chunk with its CRC-32.
//
// Paletted rows are written with filter 0 (None), which compresses them
// best. Truecolor rows are filtered by one rule for the whole image, by
// default the one of three that gives the smallest file: each row with the
// filter whose output looks cheapest by the histogram of its bytes and the
// row before's ("fewest bits"), every row Up, or every row None. By default
// the coder is chosen too: libdeflate, or zlib's Huffman codes alone, which
// noise-like rows (a photo's) take. Rule and coder are chosen on samples of
// 64 rows (one for every four pieces of 64 rows, at most four). The
// filtered rows are compressed in strips of a fixed size, on several
// threads, joined into one zlib stream (see png_deflate.h in the sources);
// since neither the samples nor the strips depend on the thread count,
// neither do the file's bytes.

#include <cstdint>
#include <span>
#include <vector>

namespace png {

// The PNG colour types written here, by their IHDR value.
enum class PngColour : std::uint8_t { rgb = 2, palette = 3, rgba = 6 };

struct PngImage {
  std::uint32_t width = 0;   // 1 to 2^31 - 1
  std::uint32_t height = 0;  // 1 to 2^31 - 1
  PngColour colour = PngColour::rgba;
  // Top row first, rows packed: one palette index per byte (also at bit
  // depth 4), 3 bytes a pixel (R, G, B) or 4 (R, G, B, A).
  std::span<const std::uint8_t> pixels;
  // Paletted images only. 8, or 4 when every index is below 16.
  unsigned bit_depth = 8;
  // R, G, B per entry, 1 to 256 entries; every index must have its entry.
  std::span<const std::uint8_t> palette;
  // The alpha of the first entries (the tRNS chunk); empty: all opaque.
  std::span<const std::uint8_t> alphas;
};

// How a truecolor row's filter is chosen.
enum class PngRowFilter {
  fewest_bits,    // the fewest bits by the histogram of the filtered bytes (and the row before's)
  smallest_sum,   // the smallest sum of absolute values (bytes as signed)
  up,             // Up on every row
  none,           // None on every row
  smallest_file,  // of fewest_bits, up and none, the one whose samples compress smallest
};

// The level that gives the smallest files for the time: libdeflate at
// kPngTruecolorLevel or kPngPaletteLevel, or, where the samples of the
// picture's rows say it is smaller, Huffman codes alone (no matches: on
// noise-like rows, a photo's, smaller than any level's and faster).
inline constexpr int kPngTunedLevel = -1;
// libdeflate's levels that kPngTunedLevel stands for.
inline constexpr int kPngTruecolorLevel = 6;
inline constexpr int kPngPaletteLevel = 7;

struct PngOptions {
  int level = kPngTunedLevel;  // kPngTunedLevel, or a deflate level 0 to 9 (libdeflate's, as zlib's)
  unsigned threads = 1;        // threads for the filtering and the strips; the bytes are the same for any
  PngRowFilter row_filter = PngRowFilter::smallest_file;
};

// Why an image is not written.
enum class PngWriteError : std::uint8_t {
  none,
  bad_size,             // width, height: one is 0 or above 2^31 - 1
  too_large_for_memory,
  wrong_pixel_bytes,    // bytes: the pixel data held; expected_bytes
  bad_palette_depth,    // bit_depth
  palette_does_not_fit, // bytes: the palette's; alphas; bit_depth
  index_without_entry,  // index
  bad_level,            // level
  zlib_start,           // the compressor could not start
  zlib_failed,          // the compressor failed (or a strip did not read back as its rows)
  out_of_memory,        // width, height
};

struct PngWriteFault {
  PngWriteError error = PngWriteError::none;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t bytes = 0;
  std::uint64_t expected_bytes = 0;
  std::uint64_t alphas = 0;
  unsigned bit_depth = 0;
  unsigned index = 0;
  int level = 0;
  friend bool operator==(const PngWriteFault&, const PngWriteFault&) = default;
};

// The PNG file of `image`, in `png`. False, with the fault in `fault`, when
// the image does not describe a PNG (a size of 0, a pixel buffer of the
// wrong length, an index without its palette entry) or the compressor
// fails.
bool write_png(const PngImage& image, const PngOptions& options, std::vector<std::uint8_t>& png,
               PngWriteFault& fault);

}  // namespace png
