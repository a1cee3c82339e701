#include "png/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

#include "bytes/byte_fields.h"
#include "png/png_read.h"
#include "png_filter.h"

namespace png {
namespace {

constexpr std::uint32_t kLargestDimension = 0x7FFFFFFF;
constexpr std::size_t kWindow = 32 * 1024;
// Filtered bytes per strip. Fixed, so that the file does not depend on the
// thread count; large enough that the sync flush at each strip's end and the
// restart of its block cost next to nothing.
constexpr std::size_t kStripSize = 1024 * 1024;
// Compressed bytes per IDAT chunk.
constexpr std::size_t kIdatSize = 1024 * 1024;
// Rows filtered as one piece of work.
constexpr std::size_t kRowsPerTask = 64;

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

std::size_t channels_of(PngColour colour) {
  switch (colour) {
    case PngColour::rgb: return 3;
    case PngColour::rgba: return 4;
    case PngColour::palette: return 1;
  }
  return 1;
}

// Runs task(0) .. task(count - 1) on up to `threads` threads, each thread
// taking the next index until none is left. False when a task ran out of
// memory (the other tasks still run).
bool for_each_index(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
  std::atomic<bool> outOfMemory{false};
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next++; k < count; k = next++) {
      try {
        task(k);
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
    }
  };
  const std::size_t workers = std::min<std::size_t>(std::max(threads, 1u), count);
  {
    std::vector<std::jthread> pool;
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
  }  // the jthreads join here
  return !outOfMemory;
}

// Appends one chunk: length, type, data, CRC-32 of type and data.
void append_chunk(std::vector<std::uint8_t>& png, const char (&type)[5], std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 8> head{};
  grim::FieldWriter(head).be32(static_cast<std::uint32_t>(data.size())).bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(type), 4));
  png.insert(png.end(), head.begin(), head.end());
  png.insert(png.end(), data.begin(), data.end());
  uLong crc = crc32(0, head.data() + 4, 4);
  // crc32 takes a uInt length; feed large data in pieces.
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t piece = std::min<std::size_t>(data.size() - at, 1u << 30);
    crc = crc32(crc, data.data() + at, static_cast<uInt>(piece));
    at += piece;
  }
  std::array<std::uint8_t, 4> tail{};
  grim::store_be32(tail, 0, static_cast<std::uint32_t>(crc));
  png.insert(png.end(), tail.begin(), tail.end());
}

// ---- Filtering ---------------------------------------------------------

// log2(x) in fixed point with 16 fraction bits, for x >= 1, in integers
// only (so that every system chooses the same filters): the integer part
// from the highest set bit, the fraction bit by bit from squaring the
// mantissa.
std::uint64_t log2_fixed16(std::uint64_t x) {
  const unsigned whole = static_cast<unsigned>(std::bit_width(x)) - 1;
  constexpr unsigned kOne = 30;  // the mantissa in [1, 2) with 30 fraction bits
  std::uint64_t mantissa = whole >= kOne ? x >> (whole - kOne) : x << (kOne - whole);
  std::uint64_t result = std::uint64_t{whole} << 16;
  for (unsigned bit = 15; bit < 16; --bit) {
    mantissa = (mantissa * mantissa) >> kOne;
    if (mantissa >= (std::uint64_t{2} << kOne)) {
      mantissa >>= 1;
      result |= std::uint64_t{1} << bit;
    }
  }
  return result;
}

// How much the previous row's filtered bytes weigh in a row's histogram.
constexpr std::uint32_t kPreviousRowWeight = 2;

// The bits an ideal coder needs for `bytes` by a histogram of `bytes`
// together with `previous` (the filtered row before, counted
// kPreviousRowWeight times; may be empty), in 1/65536 bits. Deflate codes
// a block of many rows with one set of codes, so a filter whose bytes look
// like the row before's is cheaper than its own histogram says: on the
// table of images in docs/png.md this choice gives files as small or
// smaller than the row's histogram alone.
std::uint64_t histogram_bits(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> previous) {
  std::array<std::uint32_t, 256> own{};
  for (std::uint8_t b : bytes) ++own[b];
  std::array<std::uint32_t, 256> joint = own;
  for (std::uint8_t b : previous) joint[b] += kPreviousRowWeight;
  const std::uint64_t total = bytes.size() + std::uint64_t{kPreviousRowWeight} * previous.size();
  std::uint64_t bits = bytes.size() * log2_fixed16(std::max<std::uint64_t>(total, 1));
  for (std::size_t b = 0; b < own.size(); ++b)
    if (own[b] != 0) bits -= own[b] * log2_fixed16(joint[b]);
  return bits;
}

// Writes row `row` filtered with `filter` into `out` (row.size() bytes) and
// returns the sum of the output bytes taken as signed values. `above` is the
// previous row (all zero for the first row), `bpp` the bytes per pixel.
std::uint64_t filter_row(Filter filter, std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                         std::size_t bpp, std::uint8_t* out) {
  std::uint64_t sum = 0;
  const std::size_t n = row.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t a = i >= bpp ? row[i - bpp] : 0;
    const std::uint8_t b = above[i];
    const std::uint8_t c = i >= bpp ? above[i - bpp] : 0;
    std::uint8_t predicted = 0;
    switch (filter) {
      case kNone: predicted = 0; break;
      case kSub: predicted = a; break;
      case kUp: predicted = b; break;
      case kAverage: predicted = static_cast<std::uint8_t>((unsigned{a} + b) / 2); break;
      case kPaeth: predicted = paeth(a, b, c); break;
    }
    const std::uint8_t value = static_cast<std::uint8_t>(row[i] - predicted);
    out[i] = value;
    sum += value < 128 ? value : 256u - value;
  }
  return sum;
}

// The filter byte and the filtered row (row.size() bytes from out + 1):
// the filter of the lowest cost by `choice`, the first of equals.
// `previous` is the filtered row before (without its filter byte), or empty.
void filter_best(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                 std::span<const std::uint8_t> previous, std::size_t bpp, PngRowFilter choice, std::uint8_t* out,
                 std::vector<std::uint8_t>& scratch) {
  scratch.resize(row.size());
  auto cost = [&](Filter f, std::uint8_t* filtered) {
    const std::uint64_t sum = filter_row(f, row, above, bpp, filtered);
    return choice == PngRowFilter::smallest_sum ? sum : histogram_bits(std::span(filtered, row.size()), previous);
  };
  out[0] = kNone;
  std::uint64_t best = cost(kNone, out + 1);
  for (Filter f : {kSub, kUp, kAverage, kPaeth}) {
    const std::uint64_t sum = cost(f, scratch.data());
    if (sum < best) {
      best = sum;
      out[0] = f;
      std::copy(scratch.begin(), scratch.end(), out + 1);
    }
  }
}

// Packs one row of indices (one a byte, each below 16) two to a byte, the
// first pixel in the high nibble.
void pack_nibbles(std::span<const std::uint8_t> indices, std::uint8_t* out) {
  for (std::size_t k = 0; k < indices.size(); k += 2) {
    const std::uint8_t low = k + 1 < indices.size() ? indices[k + 1] : 0;
    out[k / 2] = static_cast<std::uint8_t>((indices[k] << 4) | low);
  }
}

// Every row with its filter byte in front, as the zlib stream carries it.
// False when a thread ran out of memory.
bool filter_rows(const PngImage& image, std::size_t rowBytes, const PngOptions& options,
                 std::vector<std::uint8_t>& filtered) {
  const std::size_t channels = channels_of(image.colour);
  const std::size_t pixelRow = std::size_t{image.width} * channels;
  const std::size_t stride = rowBytes + 1;
  filtered.resize(stride * image.height);
  const std::vector<std::uint8_t> zeros(image.colour == PngColour::palette ? 0 : pixelRow, 0);
  const std::size_t tasks = (image.height + kRowsPerTask - 1) / kRowsPerTask;
  return for_each_index(tasks, options.threads, [&](std::size_t task) {
    std::vector<std::uint8_t> scratch;
    const std::size_t first = task * kRowsPerTask;
    const std::size_t last = std::min<std::size_t>(first + kRowsPerTask, image.height);
    for (std::size_t y = first; y < last; ++y) {
      const auto row = image.pixels.subspan(y * pixelRow, pixelRow);
      std::uint8_t* out = filtered.data() + y * stride;
      if (image.colour == PngColour::palette) {
        out[0] = kNone;
        if (image.bit_depth == 4)
          pack_nibbles(row, out + 1);
        else
          std::copy(row.begin(), row.end(), out + 1);
      } else {
        const auto above = y == 0 ? std::span<const std::uint8_t>(zeros) : image.pixels.subspan((y - 1) * pixelRow, pixelRow);
        // The row before in this piece of work, so that the choice does not
        // depend on how the pieces are spread over the threads.
        const auto previous = y == first ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(out - stride + 1, rowBytes);
        filter_best(row, above, previous, channels, options.row_filter, out, scratch);
      }
    }
  });
}

// ---- Compression in strips ---------------------------------------------

// zlib's settings for one image.
struct DeflateSettings {
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  bool shortChains = false;  // level 6 with shorter hash chains (deflateTune)
};

DeflateSettings deflate_settings(const PngImage& image, int level) {
  DeflateSettings settings;
  const bool filtered = image.colour != PngColour::palette;
  settings.strategy = filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  if (level != kPngTunedLevel) {
    settings.level = level;
  } else if (filtered) {
    // On photo-like rows, most of level 6's time goes into long hash chains
    // that find little; 16 links keep nearly all of its gain in about half
    // the time (docs/png.md).
    settings.level = 6;
    settings.shortChains = true;
  } else {
    settings.level = 9;
  }
  return settings;
}

struct Strip {
  std::vector<std::uint8_t> deflated;  // raw deflate data, ending in a sync flush (the last: the final block)
  uLong adler = 1;                     // Adler-32 of the strip's input
  PngWriteError error = PngWriteError::none;
};

void deflate_strip(std::span<const std::uint8_t> data, std::span<const std::uint8_t> dictionary, bool last,
                   const DeflateSettings& settings, Strip& strip) {
  z_stream stream{};
  if (deflateInit2(&stream, settings.level, Z_DEFLATED, -15, 9, settings.strategy) != Z_OK) {
    strip.error = PngWriteError::zlib_start;
    return;
  }
  // good_length, max_lazy, nice_length, max_chain
  bool ok = !settings.shortChains || deflateTune(&stream, 16, 32, 128, 16) == Z_OK;
  ok = ok && (dictionary.empty() ||
            deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size())) == Z_OK);
  // Strips are at most kStripSize bytes, so the lengths fit zlib's uInt.
  strip.deflated.resize(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  while (ok) {
    const std::size_t done = stream.total_out;
    stream.next_out = strip.deflated.data() + done;
    stream.avail_out = static_cast<uInt>(strip.deflated.size() - done);
    const int result = deflate(&stream, flush);
    if (result == Z_STREAM_ERROR) {
      ok = false;
    } else if (stream.avail_out != 0 && stream.avail_in == 0) {
      break;  // all input taken and the flush complete
    } else {
      strip.deflated.resize(strip.deflated.size() * 2);
    }
  }
  strip.deflated.resize(stream.total_out);
  deflateEnd(&stream);
  if (!ok) {
    strip.error = PngWriteError::zlib_failed;
    return;
  }
  strip.adler = adler32(1, data.data(), static_cast<uInt>(data.size()));
}

// The two bytes in front of a zlib stream: deflate with a 32 KiB window, the
// level class as zlib gives it, and the check bits.
std::array<std::uint8_t, 2> zlib_header(int level) {
  const unsigned method = 0x78;
  const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned flags = levelClass << 6;
  flags += 31 - (method * 256 + flags) % 31;
  return {static_cast<std::uint8_t>(method), static_cast<std::uint8_t>(flags)};
}

// The whole zlib stream of `data`: strips deflated (on `threads` threads),
// joined, and the combined Adler-32 at the end.
bool compress(std::span<const std::uint8_t> data, const DeflateSettings& settings, unsigned threads,
              std::vector<std::uint8_t>& stream, PngWriteFault& fault) {
  const std::size_t count = std::max<std::size_t>(1, (data.size() + kStripSize - 1) / kStripSize);
  std::vector<Strip> strips(count);
  const bool deflated = for_each_index(count, threads, [&](std::size_t k) {
    const std::size_t start = k * kStripSize;
    const std::size_t length = std::min(kStripSize, data.size() - start);
    const std::size_t primed = std::min(kWindow, start);
    deflate_strip(data.subspan(start, length), data.subspan(start - primed, primed), k + 1 == count, settings,
                  strips[k]);
  });
  if (!deflated) throw std::bad_alloc();
  const auto header = zlib_header(settings.level);
  stream.assign(header.begin(), header.end());
  uLong adler = 1;
  for (std::size_t k = 0; k < count; ++k) {
    if (strips[k].error != PngWriteError::none) {
      fault.error = strips[k].error;
      return false;
    }
    stream.insert(stream.end(), strips[k].deflated.begin(), strips[k].deflated.end());
    std::vector<std::uint8_t>().swap(strips[k].deflated);  // joined: give it back now
    const std::size_t length = std::min(kStripSize, data.size() - k * kStripSize);
    adler = adler32_combine(adler, strips[k].adler, static_cast<z_off_t>(length));
  }
  std::array<std::uint8_t, 4> check{};
  grim::store_be32(check, 0, static_cast<std::uint32_t>(adler));
  stream.insert(stream.end(), check.begin(), check.end());
  return true;
}

// ---- Checks ------------------------------------------------------------

bool fail(PngWriteFault& fault, PngWriteError error) {
  fault.error = error;
  return false;
}

// The fault's width, height and bit depth are the image's; the other numbers
// are set where a check fails.
bool check_image(const PngImage& image, std::size_t& rowBytes, PngWriteFault& fault) {
  fault = PngWriteFault{.width = image.width, .height = image.height, .bit_depth = image.bit_depth};
  if (image.width == 0 || image.height == 0 || image.width > kLargestDimension || image.height > kLargestDimension)
    return fail(fault, PngWriteError::bad_size);
  const std::size_t channels = channels_of(image.colour);
  const std::uint64_t pixelRow = std::uint64_t{image.width} * channels;
  if (pixelRow > SIZE_MAX / 2 || image.height > (SIZE_MAX / 2) / (pixelRow + 1))
    return fail(fault, PngWriteError::too_large_for_memory);
  if (image.pixels.size() != pixelRow * image.height) {
    fault.bytes = image.pixels.size();
    fault.expected_bytes = pixelRow * image.height;
    return fail(fault, PngWriteError::wrong_pixel_bytes);
  }
  rowBytes = static_cast<std::size_t>(pixelRow);
  if (image.colour != PngColour::palette) return true;

  if (image.bit_depth != 4 && image.bit_depth != 8) return fail(fault, PngWriteError::bad_palette_depth);
  const std::size_t entries = image.palette.size() / 3;
  const std::size_t mostEntries = image.bit_depth == 4 ? 16 : 256;
  if (image.palette.size() % 3 != 0 || entries == 0 || entries > mostEntries || image.alphas.size() > entries) {
    fault.bytes = image.palette.size();
    fault.alphas = image.alphas.size();
    return fail(fault, PngWriteError::palette_does_not_fit);
  }
  const std::uint8_t highest = *std::max_element(image.pixels.begin(), image.pixels.end());
  if (highest >= entries) {
    fault.index = highest;
    return fail(fault, PngWriteError::index_without_entry);
  }
  if (image.bit_depth == 4) rowBytes = (std::size_t{image.width} + 1) / 2;
  return true;
}

}  // namespace

namespace {

// write_png once the image is known to be good; memory running out ends it
// with std::bad_alloc.
bool assemble_png(const PngImage& image, std::size_t rowBytes, const PngOptions& options,
                  std::vector<std::uint8_t>& png, PngWriteFault& fault) {
  std::vector<std::uint8_t> stream;
  {
    std::vector<std::uint8_t> filtered;
    if (!filter_rows(image, rowBytes, options, filtered)) throw std::bad_alloc();
    if (!compress(filtered, deflate_settings(image, options.level), options.threads, stream, fault)) return false;
  }  // the filtered rows are no longer needed

  png.clear();
  png.reserve(stream.size() + stream.size() / kIdatSize * 12 + 1024);
  png.assign(kPngSignature.begin(), kPngSignature.end());
  std::array<std::uint8_t, 13> ihdr{};
  const auto depth = static_cast<std::uint8_t>(image.colour == PngColour::palette ? image.bit_depth : 8);
  // width, height, bit depth, colour type, compression 0, filter method 0, no interlace
  grim::FieldWriter(ihdr).be32(image.width).be32(image.height).u8(depth).u8(static_cast<std::uint8_t>(image.colour))
      .u8(0).u8(0).u8(0);
  append_chunk(png, "IHDR", ihdr);
  if (image.colour == PngColour::palette) {
    append_chunk(png, "PLTE", image.palette);
    if (!image.alphas.empty()) append_chunk(png, "tRNS", image.alphas);
  }
  const std::span<const std::uint8_t> compressed(stream);
  for (std::size_t at = 0; at < compressed.size(); at += kIdatSize)
    append_chunk(png, "IDAT", compressed.subspan(at, std::min(kIdatSize, compressed.size() - at)));
  append_chunk(png, "IEND", {});
  return true;
}

}  // namespace

bool write_png(const PngImage& image, const PngOptions& options, std::vector<std::uint8_t>& png,
               PngWriteFault& fault) {
  std::size_t rowBytes = 0;
  if (!check_image(image, rowBytes, fault)) return false;
  if (options.level != kPngTunedLevel && (options.level < 0 || options.level > 9)) {
    fault.level = options.level;
    return fail(fault, PngWriteError::bad_level);
  }
  try {
    return assemble_png(image, rowBytes, options, png, fault);
  } catch (const std::bad_alloc&) {
    png.clear();
    return fail(fault, PngWriteError::out_of_memory);
  }
}

}  // namespace png
