#pragma once

// The zlib stream of a PNG's filtered rows, made with libdeflate (or zlib's
// Huffman codes alone).
//
// The rows are cut into strips of kStripSize bytes, a size fixed for every
// image, so that the file does not depend on how many threads compress it.
// Each strip is deflated on its own (libdeflate takes a whole buffer and
// no dictionary). libdeflate ends each of its outputs with a final block,
// so a strip that is not the last is made joinable: zlib's inflate walks
// its blocks (Z_BLOCK stops at each block's end), which also checks that
// the strip gives back exactly its input; the final bit of its last block
// header is cleared, and an empty stored block after that block's end
// brings the strip to a byte boundary, as a sync flush would. The strips
// joined behind the two-byte zlib header, and the Adler-32 of all the rows
// combined from the strips', make the stream.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "png/png.h"

struct libdeflate_compressor;

namespace png {

// What one thread keeps from one piece of work to the next while a picture
// is written: a compressor of each level it used (making one costs more
// than compressing a small picture: libdeflate allocates its tables with
// it), the buffer the compressors write into, and the window that the
// check of a strip inflates into. Each worker thread has its own; the
// calling thread's is the caller's.
struct DeflateScratch {
  struct Free {
    void operator()(libdeflate_compressor* compressor) const;
  };
  std::array<std::unique_ptr<libdeflate_compressor, Free>, 13> compressors;  // by level, 0 to 12
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> window;
};

// How the rows are compressed: by libdeflate at a level, or with Huffman
// codes alone (zlib's Z_HUFFMAN_ONLY: no matches), which on noise-like rows,
// such as a photo's, is smaller than any level's matches and several times
// faster. Huffman strips need no walk to be joined: each ends in zlib's
// sync flush (the last in the final block), and none looks back.
struct Coder {
  enum Kind : std::uint8_t { deflate, huffman };
  Kind kind = deflate;
  int level = 7;  // libdeflate's, 0 to 12
};

// Filtered bytes per strip.
inline constexpr std::size_t kStripSize = std::size_t{1} << 20;

// Runs task(0, s) .. task(count - 1, s) on up to `threads` threads, each
// thread taking the next index until none is left, with its own scratch
// `s` (the calling thread: `callers`). False when a task ran out of memory
// (the other tasks still run).
using IndexTask = std::function<void(std::size_t index, DeflateScratch& scratch)>;
bool for_each_index(std::size_t count, unsigned threads, DeflateScratch& callers, const IndexTask& task);

// The whole zlib stream of `data` by `coder` in `stream`, the strips
// compressed on up to `threads` threads. False, with the error, when the
// compressor or the check of a strip fails.
bool deflate_stream(std::span<const std::uint8_t> data, Coder coder, unsigned threads, DeflateScratch& scratch,
                    std::vector<std::uint8_t>& stream, PngWriteError& error);

// The size of `data` compressed as one piece by `coder`: what the choice of
// an image's row filters and coder compares. 0 when the compressor fails.
std::size_t deflated_size(std::span<const std::uint8_t> data, Coder coder, DeflateScratch& scratch);

}  // namespace png
