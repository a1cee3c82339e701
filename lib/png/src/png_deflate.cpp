#include "png_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "bytes/byte_fields.h"

namespace png {

void DeflateScratch::Free::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

bool for_each_index(std::size_t count, unsigned threads, DeflateScratch& callers, const IndexTask& task) {
  std::atomic<bool> outOfMemory{false};
  std::atomic<std::size_t> next{0};
  auto work = [&](DeflateScratch& scratch) {
    for (std::size_t k = next++; k < count; k = next++) {
      try {
        task(k, scratch);
      } catch (const std::bad_alloc&) {
        outOfMemory = true;
      }
    }
  };
  const std::size_t workers = std::min<std::size_t>(std::max(threads, 1u), count);
  {
    std::vector<std::jthread> pool;
    for (std::size_t w = 1; w < workers; ++w)
      pool.emplace_back([&] {
        DeflateScratch own;
        work(own);
      });
    work(callers);
  }  // the jthreads join here
  return !outOfMemory;
}

namespace {

// The scratch's compressor of `level` (0 to 12); null when libdeflate has
// no memory for it.
libdeflate_compressor* compressor_of(int level, DeflateScratch& scratch) {
  auto& compressor = scratch.compressors.at(static_cast<std::size_t>(level));
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
  return compressor.get();
}

// `data` deflated as one piece into the scratch's output buffer; empty
// when libdeflate fails.
std::span<const std::uint8_t> deflate_piece(libdeflate_compressor* compressor, std::span<const std::uint8_t> data,
                                            DeflateScratch& scratch) {
  std::vector<std::uint8_t>& out = scratch.out;
  const std::size_t bound = libdeflate_deflate_compress_bound(compressor, data.size());
  if (out.size() < bound) out.resize(bound);
  return std::span(out).first(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), bound));
}

struct InflateEnd {
  void operator()(z_stream* s) const { inflateEnd(s); }
};

struct DeflateEnd {
  void operator()(z_stream* s) const { deflateEnd(s); }
};

// `data` in Huffman codes alone (raw, no zlib header) into the scratch's
// output buffer, ended with a sync flush (an empty stored block: the byte
// boundary, not final), or with the final block when `last`. Empty when
// zlib fails.
std::span<const std::uint8_t> huffman_piece(std::span<const std::uint8_t> data, bool last, DeflateScratch& scratch) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 9, Z_HUFFMAN_ONLY) != Z_OK) return {};
  const std::unique_ptr<z_stream, DeflateEnd> end(&stream);
  std::vector<std::uint8_t>& out = scratch.out;
  // Pieces are at most kStripSize bytes, so the lengths fit zlib's uInt;
  // the bound is Z_FINISH's, and a sync flush adds at most its 5 bytes more.
  const std::size_t bound = deflateBound(&stream, static_cast<uLong>(data.size())) + 16;
  if (out.size() < bound) out.resize(bound);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(bound);
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0;
  return done ? std::span(out).first(stream.total_out) : std::span<const std::uint8_t>();
}

struct Strip {
  std::vector<std::uint8_t> deflated;  // raw deflate data; all but the last end on a byte boundary, not final
  std::uint32_t adler = 1;             // Adler-32 of the strip's input
  PngWriteError error = PngWriteError::none;
};

// Where the last block of a deflate stream starts and where it ends, in bits
// from the stream's start.
struct LastBlock {
  std::uint64_t headerBit = 0;
  std::uint64_t endBit = 0;
};

// Inflates `deflated` block by block: true when it is one complete stream
// that gives back exactly `original`, with its last block's bounds in `last`.
bool find_last_block(std::span<const std::uint8_t> deflated, std::span<const std::uint8_t> original,
                     LastBlock& last, DeflateScratch& scratch) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  const std::unique_ptr<z_stream, InflateEnd> end(&stream);
  std::vector<std::uint8_t>& window = scratch.window;
  window.resize(64 * 1024);
  // Strips are at most kStripSize bytes and their output is bounded near
  // that, so the lengths fit zlib's uInt.
  stream.next_in = const_cast<Bytef*>(deflated.data());
  stream.avail_in = static_cast<uInt>(deflated.size());
  std::size_t checked = 0;  // the bytes of `original` given back so far
  std::uint64_t blockStart = 0;
  bool ended = false;
  for (int result = Z_OK; result != Z_STREAM_END;) {
    stream.next_out = window.data();
    stream.avail_out = static_cast<uInt>(window.size());
    result = inflate(&stream, Z_BLOCK);
    if (result != Z_OK && result != Z_STREAM_END) return false;
    const std::size_t given = window.size() - stream.avail_out;
    if (given > original.size() - checked || !std::equal(window.begin(), window.begin() + given,
                                                         original.begin() + checked))
      return false;
    checked += given;
    // data_type: the unused bits of the last byte taken (0 to 7), +64 in or
    // after the last block, +128 at a block's end.
    const std::uint64_t at = std::uint64_t{stream.total_in} * 8 - static_cast<unsigned>(stream.data_type & 7);
    if (result == Z_OK && (stream.data_type & 128) != 0) {
      if ((stream.data_type & 64) == 0) {
        blockStart = at;
      } else if (!ended) {
        last = {blockStart, at};
        ended = true;
      }
    }
  }
  return ended && stream.avail_in == 0 && checked == original.size();
}

// Turns a complete deflate stream into one that another can follow: its
// last block no longer final, then an empty stored block (a header of three
// zero bits, the padding to the byte, LEN 0, NLEN 0xFFFF).
void make_joinable(std::vector<std::uint8_t>& deflated, const LastBlock& last) {
  deflated[last.headerBit / 8] &= static_cast<std::uint8_t>(~(1u << (last.headerBit % 8)));
  const std::uint64_t bytes = (last.endBit + 3 + 7) / 8;
  deflated.resize(static_cast<std::size_t>(bytes), 0);
  // Every bit from the block's end on is 0: the stored block's header and
  // the padding (in a byte that may be a new one).
  deflated[last.endBit / 8] &= static_cast<std::uint8_t>((1u << (last.endBit % 8)) - 1);
  if (last.endBit / 8 + 1 < bytes) deflated[last.endBit / 8 + 1] = 0;
  for (std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) deflated.push_back(b);
}

void deflate_strip(std::span<const std::uint8_t> data, Coder coder, bool lastStrip, DeflateScratch& scratch,
                   Strip& strip) {
  libdeflate_compressor* compressor = nullptr;
  if (coder.kind == Coder::deflate && (compressor = compressor_of(coder.level, scratch)) == nullptr) {
    strip.error = PngWriteError::zlib_start;
    return;
  }
  const auto piece =
      compressor != nullptr ? deflate_piece(compressor, data, scratch) : huffman_piece(data, lastStrip, scratch);
  if (piece.empty()) {
    strip.error = PngWriteError::zlib_failed;
    return;
  }
  // Room for the empty stored block that make_joinable adds.
  strip.deflated.reserve(piece.size() + 6);
  strip.deflated.assign(piece.begin(), piece.end());
  strip.adler = libdeflate_adler32(1, data.data(), data.size());
  if (lastStrip || coder.kind == Coder::huffman) return;
  LastBlock last;
  if (!find_last_block(strip.deflated, data, last, scratch)) {
    strip.error = PngWriteError::zlib_failed;
    return;
  }
  make_joinable(strip.deflated, last);
}

}  // namespace

std::size_t deflated_size(std::span<const std::uint8_t> data, Coder coder, DeflateScratch& scratch) {
  if (coder.kind == Coder::huffman) return huffman_piece(data, true, scratch).size();
  libdeflate_compressor* compressor = compressor_of(coder.level, scratch);
  return compressor == nullptr ? 0 : deflate_piece(compressor, data, scratch).size();
}

namespace {

// The two bytes in front of a zlib stream: deflate with a 32 KiB window, the
// level class as zlib names it (0 fastest .. 3 smallest), and the check bits.
std::array<std::uint8_t, 2> zlib_header(int level) {
  const unsigned method = 0x78;
  const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned flags = levelClass << 6;
  flags += 31 - (method * 256 + flags) % 31;
  return {static_cast<std::uint8_t>(method), static_cast<std::uint8_t>(flags)};
}

}  // namespace

bool deflate_stream(std::span<const std::uint8_t> data, Coder coder, unsigned threads, DeflateScratch& scratch,
                    std::vector<std::uint8_t>& stream, PngWriteError& error) {
  const std::size_t count = std::max<std::size_t>(1, (data.size() + kStripSize - 1) / kStripSize);
  std::vector<Strip> strips(count);
  const bool deflated = for_each_index(count, threads, scratch, [&](std::size_t k, DeflateScratch& own) {
    const std::size_t start = k * kStripSize;
    deflate_strip(data.subspan(start, std::min(kStripSize, data.size() - start)), coder, k + 1 == count, own,
                  strips[k]);
  });
  if (!deflated) throw std::bad_alloc();
  std::size_t total = 6;
  for (const Strip& strip : strips) total += strip.deflated.size();
  const auto header = zlib_header(coder.kind == Coder::huffman ? 0 : coder.level);
  stream.clear();
  stream.reserve(total);
  stream.assign(header.begin(), header.end());
  uLong adler = 1;
  for (std::size_t k = 0; k < count; ++k) {
    if (strips[k].error != PngWriteError::none) {
      error = strips[k].error;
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

}  // namespace png
