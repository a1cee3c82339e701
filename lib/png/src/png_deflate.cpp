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

namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

struct InflateEnd {
  void operator()(z_stream* s) const { inflateEnd(s); }
};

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
                     LastBlock& last) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  const std::unique_ptr<z_stream, InflateEnd> end(&stream);
  std::vector<std::uint8_t> out(original.size() + 1);
  // Strips are at most kStripSize bytes and their output is bounded near
  // that, so the lengths fit zlib's uInt.
  stream.next_in = const_cast<Bytef*>(deflated.data());
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  std::uint64_t blockStart = 0;
  bool ended = false;
  for (;;) {
    const int result = inflate(&stream, Z_BLOCK);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) return false;
    // data_type: the unused bits of the last byte taken (0 to 7), +64 in or
    // after the last block, +128 at a block's end.
    const std::uint64_t at = std::uint64_t{stream.total_in} * 8 - static_cast<unsigned>(stream.data_type & 7);
    if ((stream.data_type & 128) != 0) {
      if ((stream.data_type & 64) == 0) {
        blockStart = at;
      } else if (!ended) {
        last = {blockStart, at};
        ended = true;
      }
    }
  }
  return ended && stream.avail_in == 0 && stream.total_out == original.size() &&
         std::equal(original.begin(), original.end(), out.begin());
}

// Turns a complete deflate stream into one that another can follow: its
// last block no longer final, then an empty stored block (a header of three
// zero bits, the padding to the byte, LEN 0, NLEN 0xFFFF).
void make_joinable(std::vector<std::uint8_t>& deflated, const LastBlock& last) {
  deflated[last.headerBit / 8] &= static_cast<std::uint8_t>(~(1u << (last.headerBit % 8)));
  const std::uint64_t bytes = (last.endBit + 3 + 7) / 8;
  deflated.resize(static_cast<std::size_t>(bytes), 0);
  if (last.endBit % 8 != 0)
    deflated[last.endBit / 8] &= static_cast<std::uint8_t>((1u << (last.endBit % 8)) - 1);
  if (last.endBit / 8 + 1 < bytes) deflated[last.endBit / 8 + 1] = 0;
  for (std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) deflated.push_back(b);
}

void deflate_strip(std::span<const std::uint8_t> data, int level, bool lastStrip, Strip& strip) {
  const Compressor compressor(libdeflate_alloc_compressor(level));
  if (!compressor) {
    strip.error = PngWriteError::zlib_start;
    return;
  }
  strip.deflated.resize(libdeflate_deflate_compress_bound(compressor.get(), data.size()) + 8);
  const std::size_t size =
      libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), strip.deflated.data(), strip.deflated.size());
  if (size == 0) {
    strip.error = PngWriteError::zlib_failed;
    return;
  }
  strip.deflated.resize(size);
  strip.adler = libdeflate_adler32(1, data.data(), data.size());
  if (lastStrip) return;
  LastBlock last;
  if (!find_last_block(strip.deflated, data, last)) {
    strip.error = PngWriteError::zlib_failed;
    return;
  }
  make_joinable(strip.deflated, last);
}

}  // namespace

std::size_t deflated_size(std::span<const std::uint8_t> data, int level) {
  const Compressor compressor(libdeflate_alloc_compressor(level));
  if (!compressor) return 0;
  std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(compressor.get(), data.size()) + 8);
  return libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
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

bool deflate_stream(std::span<const std::uint8_t> data, int level, unsigned threads,
                    std::vector<std::uint8_t>& stream, PngWriteError& error) {
  const std::size_t count = std::max<std::size_t>(1, (data.size() + kStripSize - 1) / kStripSize);
  std::vector<Strip> strips(count);
  const bool deflated = for_each_index(count, threads, [&](std::size_t k) {
    const std::size_t start = k * kStripSize;
    deflate_strip(data.subspan(start, std::min(kStripSize, data.size() - start)), level, k + 1 == count, strips[k]);
  });
  if (!deflated) throw std::bad_alloc();
  std::size_t total = 6;
  for (const Strip& strip : strips) total += strip.deflated.size();
  const auto header = zlib_header(level);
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
