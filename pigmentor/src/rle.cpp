#include "pigmentor/rle.h"

#include <algorithm>
#include <bit>
#include <cstring>

// SSE2 is part of every x86-64 processor; elsewhere the encoders compare
// eight bytes at a time in plain integers. PIGMENTOR_RLE_SSE2=0 forces the
// plain form (the tests build it too).
#ifndef PIGMENTOR_RLE_SSE2
#if defined(__SSE2__) || defined(_M_X64)
#define PIGMENTOR_RLE_SSE2 1
#else
#define PIGMENTOR_RLE_SSE2 0
#endif
#endif
#if PIGMENTOR_RLE_SSE2
#include <emmintrin.h>
#endif

namespace pigmentor {
namespace {

// The packet loop of the index encoder, step by step over n indices.
// Indices are compared as they stand in `in`; `remap` gives the byte
// written for each. Inside a raw packet a pair of equal indices stays raw;
// three equal indices end it before the first of them. Returns the encoded
// length, or NotSmaller as soon as the output has reached the input's size.
std::uint32_t encode_index_packets(std::uint8_t* out, const std::uint8_t* in, std::size_t n,
                                   const std::uint8_t* remap) {
  std::size_t i = 0;  // next index
  std::size_t o = 0;  // bytes written
  unsigned carried = 0;  // equal indices that the last raw packet left to the next run
  while (i < n) {
    if (o >= n) return NotSmaller;  // can only grow from here

    unsigned c = carried;
    carried = 0;
    while (c < 127 && i + 1 < n && in[i] == in[i + 1]) {
      ++c;
      ++i;
    }
    if (c > 0) {  // run of c + 1 indices, ending at in[i]
      out[o++] = static_cast<std::uint8_t>(0x80 + c);
      out[o++] = remap[in[i]];
      ++i;
      continue;
    }

    // Raw packet of the indices in[start .. start + count - 1].
    const std::size_t start = i++;
    std::size_t count = 1;
    unsigned equalNeighbours = 0;
    for (;;) {
      if (i + 1 >= n) {  // in[i] is the last index (or there is none)
        if (count > 1) {
          ++i;
          ++count;
        }
        break;
      }
      equalNeighbours = in[i] == in[i + 1] ? equalNeighbours + 1 : 0;
      if (equalNeighbours == 2) {  // in[i-1] = in[i] = in[i+1]: hand all three to the run
        --count;
        ++i;
        carried = 2;
        break;
      }
      ++i;
      if (++count == 128) break;
    }
    out[o++] = static_cast<std::uint8_t>(count - 1);
    for (std::size_t k = 0; k < count; ++k) out[o + k] = remap[in[start + k]];
    o += count;
  }
  // No index (n = 0) is never smaller.
  return n > 0 && o < n ? static_cast<std::uint32_t>(o) : NotSmaller;
}

// Equality of each input byte with the byte one pixel further on, as bits
// over a window of the input: bit j - base() of the window says whether
// in[j] == in[j + PixelSize]. Bytes from (n - 1) * PixelSize on, whose
// comparison would reach past the last whole pixel, read as unequal.
//
// Pixel k equals pixel k + 1 exactly when the PixelSize bits of its bytes
// are all set. So a run is measured by counting 1 bits, and the next pair
// of equal pixels is found by folding each pixel's bits into its first bit
// and counting 0 bits: 64 bytes at a time instead of one compare per pixel.
template <std::size_t PixelSize>
class EqualBytes {
 public:
  // The window covers 64 x kWords bytes: its bits stay in the first-level
  // cache, and the overlap that a re-fill works out again (kLookahead
  // bytes at most) is a few per cent of it.
  static constexpr std::size_t kWords = 256;
  // Bytes past a packet's first byte that measuring the packet may read
  // bits of: 128 pixels, and one word more.
  static constexpr std::size_t kLookahead = 128 * PixelSize + 64;

  EqualBytes(const std::uint8_t* in, std::size_t n, std::size_t inputBytes)
      : in_(in), limit_(n > 0 ? (n - 1) * PixelSize : 0), inputBytes_(inputBytes) {}

  // Moves the window so that it starts at the multiple of 64 at or below
  // byte `from`, and works out its bits.
  void fill(std::size_t from) {
    base_ = from & ~std::size_t{63};
    for (std::size_t w = 0; w < kWords; ++w) words_[w] = word(base_ + 64 * w);
  }

  // One past the last byte whose bit the window holds.
  std::size_t end() const { return base_ + 64 * kWords; }

  // The bits of bytes j to j + 63, byte j in bit 0; needs
  // base() <= j and j + 64 <= end().
  std::uint64_t from(std::size_t j) const {
    const std::size_t offset = j - base_;
    const std::size_t w = offset / 64;
    const unsigned shift = offset % 64;
    if (shift == 0) return words_[w];
    return words_[w] >> shift | words_[w + 1] << (64 - shift);
  }

 private:
  // The bits of the 64 bytes from `first` on.
  std::uint64_t word(std::size_t first) const {
    // Whole words inside the input take the wide form; the last word or
    // two, and any bytes past limit_, the plain one.
    if (first + 64 <= limit_ && first + PixelSize + 64 <= inputBytes_) return wide_word(in_ + first);
    std::uint64_t bits = 0;
    for (unsigned j = 0; j < 64 && first + j < limit_; ++j)
      if (in_[first + j] == in_[first + j + PixelSize]) bits |= std::uint64_t{1} << j;
    return bits;
  }

  // The same 64 bits for bytes p[0 .. 63] against p[PixelSize .. 63 + PixelSize].
  static std::uint64_t wide_word(const std::uint8_t* p) {
#if PIGMENTOR_RLE_SSE2
    std::uint64_t bits = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + PixelSize));
      const auto mask = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
      bits |= std::uint64_t{mask} << (16 * k);
    }
    return bits;
#else
    // Eight bytes at a time: a byte of a ^ b is zero where the bytes are
    // equal. The top bit of each byte of `nonzero` marks the others, and
    // the multiply gathers those eight top bits into the top byte.
    std::uint64_t bits = 0;
    for (unsigned k = 0; k < 8; ++k) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, p + 8 * k, 8);
      std::memcpy(&b, p + 8 * k + PixelSize, 8);
      const std::uint64_t x = a ^ b;
      constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
      const std::uint64_t nonzero = (((x & kLow7) + kLow7) | x) & ~kLow7;
      std::uint64_t gathered = (nonzero >> 7) * 0x0102040810204080 >> 56;
      if constexpr (std::endian::native == std::endian::big) gathered = reverse_bits8(gathered);
      bits |= (~gathered & 0xFF) << (8 * k);
    }
    return bits;
#endif
  }

#if !PIGMENTOR_RLE_SSE2
  // On a big-endian machine the first byte is the top byte of a load.
  static std::uint64_t reverse_bits8(std::uint64_t b) {
    std::uint64_t r = 0;
    for (unsigned k = 0; k < 8; ++k) r |= (b >> k & 1) << (7 - k);
    return r;
  }
#endif

  const std::uint8_t* in_;
  std::size_t limit_;
  std::size_t inputBytes_;
  std::size_t base_ = 0;
  std::array<std::uint64_t, kWords> words_{};
};

// Bit 0 of each pixel in a word of EqualBytes bits, for the whole pixels
// that a word holds (21 of 3 bytes, 16 of 4).
template <std::size_t PixelSize>
constexpr std::uint64_t pixel_starts() {
  std::uint64_t bits = 0;
  for (std::size_t j = 0; j + PixelSize <= 64; j += PixelSize) bits |= std::uint64_t{1} << j;
  return bits;
}

// Folds the PixelSize bits of each whole pixel of a word into its first
// bit: bit j (a pixel start) is set when bytes j .. j + PixelSize - 1 are
// all set, that is, when that pixel equals the next.
template <std::size_t PixelSize>
std::uint64_t equal_pixels(std::uint64_t bits) {
  std::uint64_t all = bits;
  for (std::size_t k = 1; k < PixelSize; ++k) all &= bits >> k;
  return all & pixel_starts<PixelSize>();
}

// The packet loop of the 3- and 4-byte encoders over n pixels. The first
// pair of equal pixels ends a raw packet before the first of the pair, and
// the next packet is a run that starts with that pair. Rather than step
// pixel by pixel, each packet is measured on the EqualBytes bits:
//   - a run from pixel i, after `carried` pixels that the last raw packet
//     handed over, holds as many further pixels as the 1 bits from byte
//     i * PixelSize on cover whole pixels, capped so that the packet holds
//     at most 128 pixels;
//   - a raw packet from pixel i (which differs from pixel i + 1) ends
//     before the first pixel that equals its neighbour, and carries that
//     pixel into the run; with no such pixel among its next 127 pixels it
//     holds 128 pixels, or all that are left, except that a packet of one
//     pixel never takes the last pixel: that one gets a raw packet of its
//     own.
// These are the points where the step-by-step rule stops, so the bytes are
// the same; the raw pixels are then copied in one block.
template <std::size_t PixelSize>
std::uint32_t encode_pixel_packets(std::uint8_t* out, std::size_t outBytes, const std::uint8_t* in, std::size_t n,
                                   std::size_t inputBytes) {
  constexpr std::size_t kPixelsPerWord = 64 / PixelSize;
  constexpr std::size_t kRawStep = kPixelsPerWord * PixelSize;
  EqualBytes<PixelSize> equal(in, n, inputBytes);
  equal.fill(0);
  std::size_t i = 0;  // next pixel
  std::size_t o = 0;  // bytes written
  unsigned carried = 0;  // equal pixels that the last raw packet left to the next run
  while (i < n) {
    if (o >= inputBytes) return NotSmaller;  // can only grow from here
    const std::size_t first = i * PixelSize;
    if (first + EqualBytes<PixelSize>::kLookahead > equal.end()) equal.fill(first);

    // Run: equal bytes from the first byte of pixel i on.
    std::size_t ones = 0;
    for (;;) {
      const unsigned more = static_cast<unsigned>(std::countr_one(equal.from(first + ones)));
      ones += more;
      if (more < 64 || ones >= 127 * PixelSize) break;
    }
    const unsigned pairs = static_cast<unsigned>(std::min<std::size_t>(ones / PixelSize, 127 - carried));
    const unsigned c = carried + pairs;
    carried = 0;
    if (c > 0) {  // run of c + 1 pixels, ending at the pixel written
      i += pairs;
      out[o++] = static_cast<std::uint8_t>(0x80 + c);
      std::memcpy(out + o, in + i * PixelSize, PixelSize);
      o += PixelSize;
      ++i;
      continue;
    }

    // Raw: the first pixel from i on that equals its neighbour.
    const std::size_t start = i;
    std::size_t distance = 128;  // none within the packet's reach
    for (std::size_t scanned = 0; scanned < 128; scanned += kPixelsPerWord) {
      const std::uint64_t found =
          equal_pixels<PixelSize>(equal.from(first + scanned / kPixelsPerWord * kRawStep));
      if (found != 0) {
        distance = scanned + static_cast<std::size_t>(std::countr_zero(found)) / PixelSize;
        break;
      }
    }
    std::size_t count;
    if (distance <= 127) {  // pixels start + distance and the next one are equal
      count = distance;
      i = start + distance + 1;
      carried = 1;
    } else {
      const std::size_t left = n - start;
      count = left >= 128 ? 128 : left == 2 ? 1 : left;
      i = start + count;
    }
    out[o++] = static_cast<std::uint8_t>(count - 1);
    const std::size_t bytes = count * PixelSize;
    // Most raw packets are a few pixels long: a fixed 16-byte copy, where
    // both buffers have those bytes, avoids a call whose cost depends on
    // the length. The bytes past the packet are overwritten by the next
    // packets or lie beyond the encoded length.
    if (bytes <= 16 && start * PixelSize + 16 <= inputBytes && o + 16 <= outBytes)
      std::memcpy(out + o, in + start * PixelSize, 16);
    else
      std::memcpy(out + o, in + start * PixelSize, bytes);
    o += bytes;
  }
  // No whole pixel (n = 0) is never smaller, whatever bytes it leaves over.
  return n > 0 && o < inputBytes ? static_cast<std::uint32_t>(o) : NotSmaller;
}

template <std::size_t PixelSize>
std::uint32_t encode_pixels(std::span<std::uint8_t> out, std::span<const std::uint8_t> pixels) {
  if (out.size() < rle_worst_case(pixels.size(), PixelSize)) return NotSmaller;
  return encode_pixel_packets<PixelSize>(out.data(), out.size(), pixels.data(), pixels.size() / PixelSize, pixels.size());
}

template <typename Entry>
void copy_used(std::array<Entry, 256>& used, const std::array<Entry, 256>& map, std::size_t to, std::size_t from,
               std::uint16_t colourCount) {
  used[to] = from < colourCount ? map[from] : Entry{};
}

}  // namespace

std::size_t rle_worst_case(std::size_t inputBytes, std::size_t valueSize) {
  return inputBytes / valueSize * (valueSize + 1);
}

std::uint16_t compact_used_colours(std::span<const std::uint8_t> indices, std::array<std::uint8_t, 256>& indexRemap,
                                   unsigned entrySize, TgaWorkArea& work, std::uint16_t colourCount) {
  for (std::uint8_t index : indices) indexRemap[index] = 1;
  std::uint16_t used = 0;
  for (std::size_t k = 0; k < indexRemap.size(); ++k) {
    if (indexRemap[k] == 0) continue;
    if (entrySize == 24)
      copy_used(work.usedBgrMap, work.bgrMap, used, k, colourCount);
    else
      copy_used(work.usedBgraMap, work.bgraMap, used, k, colourCount);
    indexRemap[k] = static_cast<std::uint8_t>(used);
    ++used;
  }
  return used;
}

std::uint32_t rle_encode_indices(std::span<std::uint8_t> out, std::span<std::uint8_t> indices, unsigned entrySize,
                                 std::uint16_t& coloursUsed, TgaWorkArea& work, std::uint16_t colourCount) {
  if (entrySize != 24 && entrySize != 32) return NotSmaller;
  std::array<std::uint8_t, 256> indexRemap{};
  coloursUsed = compact_used_colours(indices, indexRemap, entrySize, work, colourCount);
  std::uint32_t result = NotSmaller;
  if (out.size() >= rle_worst_case(indices.size(), 1))
    result = encode_index_packets(out.data(), indices.data(), indices.size(), indexRemap.data());
  if (result == NotSmaller)
    for (std::uint8_t& index : indices) index = indexRemap[index];
  return result;
}

std::uint32_t rle_encode_bgr(std::span<std::uint8_t> out, std::span<const std::uint8_t> pixels) {
  return encode_pixels<3>(out, pixels);
}

std::uint32_t rle_encode_bgra(std::span<std::uint8_t> out, std::span<const std::uint8_t> pixels) {
  return encode_pixels<4>(out, pixels);
}

}  // namespace pigmentor
