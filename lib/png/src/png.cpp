#include "png/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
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
constexpr std::size_t kSmallestThreadedImage = 1024 * 1024;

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
// filtered in pieces of kRowsPerTask rows on `threads` threads into
// `filtered` ((rowBytes + 1) x height bytes). False when a thread ran out
// of memory.
bool filter_rows(const RowFilterWork& work, unsigned threads, DeflateScratch& scratch,
                 std::span<std::uint8_t> filtered) {
  const std::size_t height = work.image.height;
  const std::size_t stride = work.rowBytes + 1;
  const std::size_t tasks = (height + kRowsPerTask - 1) / kRowsPerTask;
  return for_each_index(tasks, threads, scratch, [&](std::size_t task, DeflateScratch&) {
    const std::size_t first = task * kRowsPerTask;
    filter_piece(work, first, std::min(first + kRowsPerTask, height), filtered.data() + first * stride);
  });
}

// ---- The choice of an image's rule -------------------------------------

constexpr std::array<PngRowFilter, 3> kCandidates = {PngRowFilter::fewest_bits, PngRowFilter::up,
                                                     PngRowFilter::none};

// The samples of an image: up to kSamples pieces, one for every four
// pieces of the image (at least one), spread evenly over it.
struct Samples {
  std::size_t count = 0;
  std::array<std::size_t, kSamples> starts{};  // first rows, at multiples of kRowsPerTask
};

Samples samples_of(std::size_t height) {
  Samples samples;
  const std::size_t pieces = (height + kRowsPerTask - 1) / kRowsPerTask;
  samples.count = std::clamp<std::size_t>(pieces / 4, 1, kSamples);
  for (std::size_t k = 0; k < samples.count; ++k)
    samples.starts[k] = (2 * k + 1) * pieces / (2 * samples.count) * kRowsPerTask;
  return samples;
}

// The rule and coder whose samples compress smallest.
struct Choice {
  PngRowFilter rule = PngRowFilter::fewest_bits;
  Coder coder;
};

// Of `rules` (in order) with libdeflate at `level` or, given `huffman`,
// Huffman codes alone, the pair whose samples compress smallest, the first
// of equals (a rule's libdeflate before its Huffman codes). The Huffman
// codes are tried first: when the best of them takes more than half the
// samples' bytes, the rows are noise-like, and matches seldom pay for
// themselves (on the photo-like pictures measured, the Huffman codes were
// 0.7 to 10 % smaller than libdeflate's level 7); libdeflate is then tried
// on the best rule's samples alone, and on the others only when it wins
// there (noise repeated along a row: a tiled picture).
Choice choose_by_samples(const RowFilterWork& base, std::span<const PngRowFilter> rules, int level, bool huffman,
                         unsigned threads, DeflateScratch& scratch) {
  const std::size_t height = base.image.height;
  const Samples samples = samples_of(height);
  const std::size_t tasks = rules.size() * samples.count;
  std::vector<std::vector<std::uint8_t>> filtered(tasks);
  std::size_t sampled = 0;  // the bytes of one rule's samples
  for (std::size_t k = 0; k < samples.count; ++k)
    sampled += (std::min(samples.starts[k] + kRowsPerTask, height) - samples.starts[k]) * (base.rowBytes + 1);
  // The sizes of each rule's samples, summed, by `coder`.
  auto sizes_by = [&](Coder coder, bool filter) {
    std::array<std::size_t, kCandidates.size() * kSamples> sizes{};
    if (!for_each_index(tasks, threads, scratch, [&](std::size_t task, DeflateScratch& own) {
          if (filter) {
            RowFilterWork work = base;
            work.rule = rules[task / samples.count];
            const std::size_t first = samples.starts[task % samples.count];
            const std::size_t last = std::min(first + kRowsPerTask, height);
            filtered[task].resize((last - first) * (work.rowBytes + 1));
            filter_piece(work, first, last, filtered[task].data());
          }
          sizes[task] = deflated_size(filtered[task], coder, own);
        }))
      throw std::bad_alloc();
    std::array<std::size_t, kCandidates.size()> sums{};
    for (std::size_t task = 0; task < tasks; ++task) sums[task / samples.count] += sizes[task];
    return sums;
  };
  const Coder deflate{Coder::deflate, level}, codes{Coder::huffman, level};
  const auto huffmanSizes = huffman ? sizes_by(codes, true) : std::array<std::size_t, kCandidates.size()>{};
  const std::size_t bestHuffman = huffman ? *std::min_element(huffmanSizes.begin(), huffmanSizes.begin() +
                                                              static_cast<std::ptrdiff_t>(rules.size()))
                                          : SIZE_MAX;
  bool noiseLike = huffman && bestHuffman * 2 > sampled;
  if (noiseLike) {
    // The best Huffman rule's samples, deflated.
    const auto bestRule = static_cast<std::size_t>(
        std::find(huffmanSizes.begin(), huffmanSizes.end(), bestHuffman) - huffmanSizes.begin());
    std::size_t deflated = 0;
    for (std::size_t k = 0; k < samples.count; ++k)
      deflated += deflated_size(filtered[bestRule * samples.count + k], deflate, scratch);
    noiseLike = deflated >= bestHuffman;
  }
  const auto deflateSizes = noiseLike ? std::array<std::size_t, kCandidates.size()>{} : sizes_by(deflate, !huffman);
  Choice best;
  std::size_t bestSize = SIZE_MAX;
  for (std::size_t c = 0; c < rules.size(); ++c) {
    if (!noiseLike && deflateSizes[c] < bestSize) {
      best = {rules[c], deflate};
      bestSize = deflateSizes[c];
    }
    if (huffman && huffmanSizes[c] < bestSize) {
      best = {rules[c], codes};
      bestSize = huffmanSizes[c];
    }
  }
  return best;
}

int deflate_level(const PngImage& image, int level) {
  if (level != kPngTunedLevel) return level;
  return image.colour == PngColour::palette ? kPngPaletteLevel : kPngTruecolorLevel;
}

// The zlib stream of the image's rows filtered by `work.rule`.
bool compress_rows(const RowFilterWork& work, Coder coder, unsigned threads, DeflateScratch& scratch,
                   std::vector<std::uint8_t>& stream, PngWriteFault& fault) {
  // Not cleared first: the threads write every byte, and touch its pages
  // first, in parallel.
  const std::size_t bytes = (work.rowBytes + 1) * work.image.height;
  const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  if (!filter_rows(work, threads, scratch, std::span(filtered.get(), bytes))) throw std::bad_alloc();
  return deflate_stream(std::span(filtered.get(), bytes), coder, threads, scratch, stream, fault.error);
}

// The zlib stream of the image's rows: by the options' rule and level, or
// by default (smallest_file and the tuned level) by the rule and coder
// chosen on samples (paletted rows: None, with either coder).
bool image_stream(const PngImage& image, std::size_t rowBytes, const PngOptions& options,
                  std::vector<std::uint8_t>& stream, PngWriteFault& fault) {
  const LogTable logs(image.colour == PngColour::palette ? 0 : rowBytes);
  RowFilterWork work{image, rowBytes, options.row_filter, logs};
  const bool paletted = image.colour == PngColour::palette;
  // Starting a thread costs more than a small picture's work.
  const unsigned threads = (rowBytes + 1) * image.height >= kSmallestThreadedImage ? options.threads : 1;
  Coder coder{Coder::deflate, deflate_level(image, options.level)};
  DeflateScratch scratch;  // this thread's, for the samples and the strips
  if (options.level == kPngTunedLevel && (work.rule == PngRowFilter::smallest_file || paletted)) {
    constexpr PngRowFilter kPalettedRules[] = {PngRowFilter::none};
    const Choice choice = choose_by_samples(work, paletted ? std::span<const PngRowFilter>(kPalettedRules)
                                                           : std::span<const PngRowFilter>(kCandidates),
                                            coder.level, true, threads, scratch);
    work.rule = choice.rule;
    coder = choice.coder;
  } else if (work.rule == PngRowFilter::smallest_file) {
    // An explicit level is libdeflate's: the rule is chosen for it alone.
    work.rule =
        paletted ? PngRowFilter::none : choose_by_samples(work, kCandidates, coder.level, false, threads, scratch).rule;
  }
  return compress_rows(work, coder, threads, scratch, stream, fault);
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
