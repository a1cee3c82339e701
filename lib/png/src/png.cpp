#include "png/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "bytes/byte_fields.h"
#include "png/png_read.h"
#include "png_deflate.h"
#include "png_rows.h"

namespace png {
namespace {

constexpr std::uint32_t kLargestDimension = 0x7FFFFFFF;
// Compressed bytes per IDAT chunk.
constexpr std::size_t kIdatSize = 1024 * 1024;
// Rows filtered as one piece of work, and the rows of one sample for the
// choice of an image's filters; the pieces and samples start at multiples
// of it, so that a sample is filtered as the same rows are in the file.
constexpr std::size_t kRowsPerTask = 64;
constexpr std::size_t kSamples = 4;
// The filtered bytes of the smallest picture made on several threads.
constexpr std::size_t kSmallestThreadedImage = 256 * 1024;

std::size_t channels_of(PngColour colour) {
  switch (colour) {
    case PngColour::rgb: return 3;
    case PngColour::rgba: return 4;
    case PngColour::palette: return 1;
  }
  return 1;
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

// Packs one row of indices (one a byte, each below 16) two to a byte, the
// first pixel in the high nibble.
void pack_nibbles(std::span<const std::uint8_t> indices, std::uint8_t* out) {
  for (std::size_t k = 0; k < indices.size(); k += 2) {
    const std::uint8_t low = k + 1 < indices.size() ? indices[k + 1] : 0;
    out[k / 2] = static_cast<std::uint8_t>((indices[k] << 4) | low);
  }
}

// What filtering an image needs besides the image: the bytes of a filtered
// row (without its filter byte), the rule for truecolor rows and the log
// table of the fewest-bits rule.
struct RowFilterWork {
  const PngImage& image;
  std::size_t rowBytes = 0;
  PngRowFilter rule = PngRowFilter::fewest_bits;
  const LogTable& logs;
};

// Rows first .. last - 1, each with its filter byte in front, into `out`.
// The rows before `first` are not looked at but the one above it, so that
// a piece gives the same bytes however the pieces are spread over threads.
void filter_piece(const RowFilterWork& work, std::size_t first, std::size_t last, std::uint8_t* out) {
  const PngImage& image = work.image;
  const std::size_t channels = channels_of(image.colour);
  const std::size_t pixelRow = std::size_t{image.width} * channels;
  const std::size_t stride = work.rowBytes + 1;
  const bool paletted = image.colour == PngColour::palette;
  std::vector<std::uint8_t> zeros;
  if (!paletted && first == 0) zeros.resize(pixelRow);
  RowChooser chooser(paletted ? 0 : pixelRow);
  for (std::size_t y = first; y < last; ++y, out += stride) {
    const auto row = image.pixels.subspan(y * pixelRow, pixelRow);
    if (paletted) {
      out[0] = kNone;
      if (image.bit_depth == 4)
        pack_nibbles(row, out + 1);
      else
        std::copy(row.begin(), row.end(), out + 1);
      continue;
    }
    const auto above = y == 0 ? std::span<const std::uint8_t>(zeros) : image.pixels.subspan((y - 1) * pixelRow, pixelRow);
    switch (work.rule) {
      case PngRowFilter::up:
      case PngRowFilter::none: {
        const Filter filter = work.rule == PngRowFilter::up ? kUp : kNone;
        out[0] = filter;
        filter_row(filter, row, above, channels, out + 1);
        break;
      }
      default:
        filter_best(row, above, channels, work.rule, work.logs, chooser, out);
    }
  }
}

// Every row with its filter byte in front, as the zlib stream carries it,
// filtered in pieces of kRowsPerTask rows on `threads` threads. False when
// a thread ran out of memory.
bool filter_rows(const RowFilterWork& work, unsigned threads, std::vector<std::uint8_t>& filtered) {
  const std::size_t height = work.image.height;
  const std::size_t stride = work.rowBytes + 1;
  filtered.resize(stride * height);
  const std::size_t tasks = (height + kRowsPerTask - 1) / kRowsPerTask;
  return for_each_index(tasks, threads, [&](std::size_t task) {
    const std::size_t first = task * kRowsPerTask;
    filter_piece(work, first, std::min(first + kRowsPerTask, height), filtered.data() + first * stride);
  });
}

// ---- The choice of an image's rule -------------------------------------

constexpr std::array<PngRowFilter, 3> kCandidates = {PngRowFilter::fewest_bits, PngRowFilter::up,
                                                     PngRowFilter::none};

// The first rows of the samples: kSamples pieces spread evenly over the
// image, each at a multiple of kRowsPerTask.
std::array<std::size_t, kSamples> sample_starts(std::size_t height) {
  std::array<std::size_t, kSamples> starts{};
  const std::size_t pieces = (height + kRowsPerTask - 1) / kRowsPerTask;
  for (std::size_t k = 0; k < kSamples; ++k) starts[k] = (2 * k + 1) * pieces / (2 * kSamples) * kRowsPerTask;
  return starts;
}

// The candidate rule whose samples deflate smallest at `level`, the first
// of equals in kCandidates' order.
PngRowFilter choose_by_samples(const RowFilterWork& base, int level, unsigned threads) {
  const std::size_t height = base.image.height;
  const auto starts = sample_starts(height);
  std::array<std::size_t, kCandidates.size() * kSamples> sizes{};
  const bool done = for_each_index(sizes.size(), threads, [&](std::size_t task) {
    RowFilterWork work = base;
    work.rule = kCandidates[task / kSamples];
    const std::size_t first = starts[task % kSamples];
    const std::size_t last = std::min(first + kRowsPerTask, height);
    std::vector<std::uint8_t> sample((last - first) * (work.rowBytes + 1));
    filter_piece(work, first, last, sample.data());
    sizes[task] = deflated_size(sample, level);
  });
  if (!done) throw std::bad_alloc();
  std::size_t best = 0, bestSize = SIZE_MAX;
  for (std::size_t c = 0; c < kCandidates.size(); ++c) {
    std::size_t size = 0;
    for (std::size_t k = 0; k < kSamples; ++k) size += sizes[c * kSamples + k];
    if (size < bestSize) {
      best = c;
      bestSize = size;
    }
  }
  return kCandidates[best];
}

int deflate_level(const PngImage& image, int level) {
  if (level != kPngTunedLevel) return level;
  return image.colour == PngColour::palette ? kPngPaletteLevel : kPngTruecolorLevel;
}

// The zlib stream of the image's rows filtered by `work.rule`.
bool compress_rows(const RowFilterWork& work, int level, unsigned threads, std::vector<std::uint8_t>& stream,
                   PngWriteFault& fault) {
  std::vector<std::uint8_t> filtered;
  if (!filter_rows(work, threads, filtered)) throw std::bad_alloc();
  return deflate_stream(filtered, level, threads, stream, fault.error);
}

// The zlib stream of the image's rows by the options' rule: for
// smallest_file, the rule chosen on samples, or on a small image the
// smallest of the candidates' whole streams.
bool image_stream(const PngImage& image, std::size_t rowBytes, const PngOptions& options,
                  std::vector<std::uint8_t>& stream, PngWriteFault& fault) {
  const LogTable logs(image.colour == PngColour::palette ? 0 : rowBytes);
  RowFilterWork work{image, rowBytes, options.row_filter, logs};
  const int level = deflate_level(image, options.level);
  // Starting a thread costs more than a small picture's work.
  const unsigned threads = (rowBytes + 1) * image.height >= kSmallestThreadedImage ? options.threads : 1;
  if (work.rule != PngRowFilter::smallest_file || image.colour == PngColour::palette) {
    if (work.rule == PngRowFilter::smallest_file) work.rule = PngRowFilter::none;
    return compress_rows(work, level, threads, stream, fault);
  }
  if (image.height > kSamples * kRowsPerTask) {
    work.rule = choose_by_samples(work, level, threads);
    return compress_rows(work, level, threads, stream, fault);
  }
  std::array<std::vector<std::uint8_t>, kCandidates.size()> streams;
  std::array<PngWriteError, kCandidates.size()> errors{};
  const bool done = for_each_index(kCandidates.size(), threads, [&](std::size_t c) {
    RowFilterWork candidate = work;
    candidate.rule = kCandidates[c];
    PngWriteFault candidateFault;
    if (!compress_rows(candidate, level, 1, streams[c], candidateFault)) errors[c] = candidateFault.error;
  });
  if (!done) throw std::bad_alloc();
  std::size_t best = 0;
  for (std::size_t c = 0; c < kCandidates.size(); ++c) {
    if (errors[c] != PngWriteError::none) {
      fault.error = errors[c];
      return false;
    }
    if (streams[c].size() < streams[best].size()) best = c;
  }
  stream = std::move(streams[best]);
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
  if (!image_stream(image, rowBytes, options, stream, fault)) return false;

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
