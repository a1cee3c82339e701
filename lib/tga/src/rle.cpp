#include "tga/rle.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tga/pixel_order.h"

// SSE2 is part of every x86-64 processor; elsewhere the encoders compare
// eight bytes at a time in plain integers. GRIM_TGA_RLE_SSE2=0 forces the
// plain form (the tests build it too).
#ifndef GRIM_TGA_RLE_SSE2
#if defined(__SSE2__) || defined(_M_X64)
#define GRIM_TGA_RLE_SSE2 1
#else
#define GRIM_TGA_RLE_SSE2 0
#endif
#endif
#if GRIM_TGA_RLE_SSE2
#include <emmintrin.h>
#endif

namespace tga {
namespace {

// Equality of each input byte with the byte one value further on, as bits
// over a window of the input: bit j - base() of the window says whether
// in[j] == in[j + ValueSize]. A value is a pixel of 3 or 4 bytes or an
// index of 1. Bytes from (n - 1) * ValueSize on, whose comparison would
// reach past the last whole value, read as unequal.
//
// Value k equals value k + 1 exactly when the ValueSize bits of its bytes
// are all set. So a run is measured by counting 1 bits, and the next place
// where a raw packet ends is found by folding the bits of each value (and
// of its neighbours, for the index rule) into its first bit and counting 0
// bits: 64 bytes at a time instead of one compare per value.
template <std::size_t ValueSize>
class EqualBytes {
 public:
  // The window covers 64 x kWords bytes: its bits stay in the first-level
  // cache, and the overlap that a re-fill works out again (kLookahead
  // bytes at most) is a few per cent of it.
  static constexpr std::size_t kWords = 256;
  // Bytes past a packet's first byte that measuring the packet may read
  // bits of: 128 values, and one word more.
  static constexpr std::size_t kLookahead = 128 * ValueSize + 64;

  EqualBytes(const std::uint8_t* in, std::size_t n, std::size_t inputBytes)
      : in_(in), limit_(n > 0 ? (n - 1) * ValueSize : 0), inputBytes_(inputBytes) {}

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
    if (first + 64 <= limit_ && first + ValueSize + 64 <= inputBytes_) return wide_word(in_ + first);
    std::uint64_t bits = 0;
    for (unsigned j = 0; j < 64 && first + j < limit_; ++j)
      if (in_[first + j] == in_[first + j + ValueSize]) bits |= std::uint64_t{1} << j;
    return bits;
  }

  // The same 64 bits for bytes p[0 .. 63] against p[ValueSize .. 63 + ValueSize].
  static std::uint64_t wide_word(const std::uint8_t* p) {
#if GRIM_TGA_RLE_SSE2
    std::uint64_t bits = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + ValueSize));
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
      std::memcpy(&b, p + 8 * k + ValueSize, 8);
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

#if !GRIM_TGA_RLE_SSE2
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

// How a raw packet ends, for values of ValueSize bytes: before the first
// value that equals the next EqualToEnd values (pixels: 1, the first pair;
// indices: 2, three equal), and those values go on into the run that
// follows.
template <std::size_t ValueSize, unsigned EqualToEnd>
struct RawRule {
  // Bits of a value and its EqualToEnd - 1 further neighbours.
  static constexpr std::size_t kSpan = ValueSize * EqualToEnd;
  // Values whose kSpan bits all lie within one word of 64 bits (21 pixels
  // of 3 bytes, 16 of 4, 63 indices), and the bytes they start in.
  static constexpr std::size_t kValuesPerWord = (64 - kSpan) / ValueSize + 1;
  static constexpr std::size_t kBytesPerWord = kValuesPerWord * ValueSize;
  // The longest raw packet that such a value can end.
  static constexpr std::size_t kLongestEnded = 128 - EqualToEnd;

  // Bit 0 of each of those values in a word.
  static constexpr std::uint64_t value_starts() {
    std::uint64_t bits = 0;
    for (std::size_t j = 0; j + kSpan <= 64; j += ValueSize) bits |= std::uint64_t{1} << j;
    return bits;
  }

  // Folds the kSpan bits from each value start of a word into it: bit j
  // (a value start) is set when value j / ValueSize ends a raw packet.
  static std::uint64_t ending(std::uint64_t bits) {
    std::uint64_t all = bits;
    for (std::size_t k = 1; k < kSpan; ++k) all &= bits >> k;
    return all & value_starts();
  }
};

// Gives each index its new number. Eight at a time go through a register,
// so that the table's loads need not wait for the stores, which the
// compiler must otherwise assume may change the table.
void renumber(std::span<std::uint8_t> indices, const std::array<std::uint8_t, 256>& remap) {
  std::uint8_t* p = indices.data();
  const std::size_t n = indices.size();
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t group = 0;
    for (unsigned b = 0; b < 8; ++b) {
      const unsigned shift = std::endian::native == std::endian::little ? 8 * b : 8 * (7 - b);
      group |= std::uint64_t{remap[p[k + b]]} << shift;
    }
    std::memcpy(p + k, &group, 8);
  }
  for (; k < n; ++k) p[k] = remap[p[k]];
}

// True when every one of the 256 indices is marked.
bool all_marked(const std::array<std::uint8_t, 256>& used) {
  std::uint64_t all = 0x0101010101010101;
  for (std::size_t k = 0; k < used.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, used.data() + k, 8);
    all &= word;
  }
  return all == 0x0101010101010101;
}

// How the packets hold the values of the input: as they stand, or turned
// from the SSH order (R, G, B[, A]) into the TGA order (B, G, R[, A]) of
// OutSize bytes. Both keep equal values equal and different ones
// different (a dropped alpha is 0xFF in every pixel), so the packets are
// measured on the input as it stands.
template <std::size_t ValueSize, std::size_t OutSize, bool ToTgaOrder>
struct ValueWriter {
  static_assert(ToTgaOrder || OutSize == ValueSize);
  static constexpr std::size_t kOutSize = OutSize;
  // Writes `count` values of `in` to `out`; `inRoom` and `outRoom` are the
  // bytes that the buffers hold from there on.
  static void write(std::uint8_t* out, std::size_t outRoom, const std::uint8_t* in, std::size_t inRoom,
                    std::size_t count) {
    if constexpr (ToTgaOrder) {
      swap_red_blue<ValueSize, OutSize>(in, out, count);
    } else if (count * ValueSize <= 16 && inRoom >= 16 && outRoom >= 16) {
      // Most raw packets are a few values long: a fixed 16-byte copy, where
      // both buffers have those bytes, avoids a call whose cost depends on
      // the length. The bytes past the packet are overwritten by the next
      // packets or lie beyond the encoded length.
      std::memcpy(out, in, 16);
    } else {
      std::memcpy(out, in, count * ValueSize);
    }
  }
};

// The packet loop of all three encoders, over n values of ValueSize bytes
// in `in` (inputBytes long), written by the Writer. The result is compared
// with plainBytes, the length of the plain form. A non-null `marks`
// (indices only) gets a 1 at every index that the packets written hold.
// Rather than step value by value, each packet is measured on the
// EqualBytes bits:
//   - a run from value i, after `carried` values that the last raw packet
//     handed over, holds as many further values as the 1 bits from byte
//     i * ValueSize on cover whole values, capped so that the packet holds
//     at most 128 values;
//   - a raw packet from value i (which differs from value i + 1) ends
//     before the first value that ends it by the RawRule, and carries that
//     value and its EqualToEnd equal neighbours' count into the run; with no
//     such value in its reach it holds 128 values, or all that are left,
//     except that a packet of one value never takes the last value: that
//     one gets a raw packet of its own.
// These are the points where the step-by-step rules stop, so the bytes are
// the same; the raw values are then copied in one block. Returns the
// encoded length, or NotSmaller as soon as the output has reached
// plainBytes.
template <std::size_t ValueSize, unsigned EqualToEnd, typename Writer>
std::uint32_t encode_packets(std::uint8_t* out, std::size_t outBytes, const std::uint8_t* in, std::size_t n,
                             std::size_t inputBytes, std::size_t plainBytes, std::array<std::uint8_t, 256>* marks) {
  using Rule = RawRule<ValueSize, EqualToEnd>;
  constexpr std::size_t kOutSize = Writer::kOutSize;
  EqualBytes<ValueSize> equal(in, n, inputBytes);
  equal.fill(0);
  std::size_t i = 0;  // next value
  std::size_t o = 0;  // bytes written
  unsigned carried = 0;  // equal values that the last raw packet left to the next run
  while (i < n) {
    if (o >= plainBytes) return NotSmaller;  // can only grow from here
    const std::size_t first = i * ValueSize;
    if (first + EqualBytes<ValueSize>::kLookahead > equal.end()) {
      equal.fill(first);
      // Once every index is marked, as soon happens in a noisy image, the
      // marks can stop.
      if (marks != nullptr && all_marked(*marks)) marks = nullptr;
    }

    // Run: equal bytes from the first byte of value i on.
    std::size_t ones = 0;
    for (;;) {
      const unsigned more = static_cast<unsigned>(std::countr_one(equal.from(first + ones)));
      ones += more;
      if (more < 64 || ones >= 127 * ValueSize) break;
    }
    const unsigned pairs = static_cast<unsigned>(std::min<std::size_t>(ones / ValueSize, 127 - carried));
    const unsigned c = carried + pairs;
    carried = 0;
    if (c > 0) {  // run of c + 1 values, ending at the value written
      i += pairs;
      out[o++] = static_cast<std::uint8_t>(0x80 + c);
      Writer::write(out + o, outBytes - o, in + i * ValueSize, inputBytes - i * ValueSize, 1);
      if (marks != nullptr) (*marks)[in[i]] = 1;
      o += kOutSize;
      ++i;
      continue;
    }

    // Raw: the first value from i on that ends the packet.
    const std::size_t start = i;
    std::size_t distance = 128;  // none within the packet's reach
    for (std::size_t scanned = 0; scanned < 128; scanned += Rule::kValuesPerWord) {
      const std::uint64_t found = Rule::ending(equal.from(first + scanned * ValueSize));
      if (found != 0) {
        distance = scanned + static_cast<std::size_t>(std::countr_zero(found)) / ValueSize;
        break;
      }
    }
    std::size_t count;
    if (distance <= Rule::kLongestEnded) {
      count = distance;
      i = start + distance + EqualToEnd;
      carried = EqualToEnd;
    } else {
      const std::size_t left = n - start;
      count = left >= 128 ? 128 : left == 2 ? 1 : left;
      i = start + count;
    }
    out[o++] = static_cast<std::uint8_t>(count - 1);
    const std::uint8_t* from = in + start * ValueSize;
    if (marks != nullptr)
      for (std::size_t k = 0; k < count; ++k) (*marks)[from[k]] = 1;
    Writer::write(out + o, outBytes - o, from, inputBytes - start * ValueSize, count);
    o += count * kOutSize;
  }
  // No whole value (n = 0) is never smaller, whatever bytes it leaves over.
  return n > 0 && o < plainBytes ? static_cast<std::uint32_t>(o) : NotSmaller;
}

// The pixel encoders: pixels of InSize bytes in, packets of OutSize-byte
// pixels out, compared with plainBytes.
template <std::size_t InSize, std::size_t OutSize, bool ToTgaOrder>
std::uint32_t encode_pixels(std::span<std::uint8_t> out, std::span<const std::uint8_t> pixels, std::size_t plainBytes) {
  const std::size_t n = pixels.size() / InSize;
  if (out.size() < n * (OutSize + 1)) return NotSmaller;
  return encode_packets<InSize, 1, ValueWriter<InSize, OutSize, ToTgaOrder>>(out.data(), out.size(), pixels.data(), n,
                                                                             pixels.size(), plainBytes, nullptr);
}

// True when the 64 bytes from p on are all equal to p[0].
bool is_uniform_block(const std::uint8_t* p) {
#if GRIM_TGA_RLE_SSE2
  const __m128i first = _mm_set1_epi8(static_cast<char>(p[0]));
  __m128i all = _mm_set1_epi8(-1);
  for (unsigned k = 0; k < 4; ++k)
    all = _mm_and_si128(all, _mm_cmpeq_epi8(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k))));
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  const std::uint64_t first = std::uint64_t{p[0]} * 0x0101010101010101;
  std::uint64_t differ = 0;
  for (unsigned k = 0; k < 8; ++k) {
    std::uint64_t word;
    std::memcpy(&word, p + 8 * k, 8);
    differ |= word ^ first;
  }
  return differ == 0;
#endif
}

// Sets used[index] to 1 for every index. A block of 64 equal indices, the
// common case in the flat parts of a picture, takes one store; once every
// index is marked (soon, in a noisy picture) the rest need not be looked at.
void mark_used(std::span<const std::uint8_t> indices, std::array<std::uint8_t, 256>& used) {
  constexpr std::size_t kBlock = 64;
  constexpr std::size_t kBlocksBetweenChecks = 64;
  const std::uint8_t* p = indices.data();
  const std::size_t n = indices.size();
  std::size_t k = 0;
  while (k + kBlock <= n) {
    for (std::size_t b = 0; b < kBlocksBetweenChecks && k + kBlock <= n; ++b, k += kBlock) {
      if (is_uniform_block(p + k)) {
        used[p[k]] = 1;
      } else {
        for (std::size_t j = 0; j < kBlock; ++j) used[p[k + j]] = 1;
      }
    }
    if (all_marked(used)) return;
  }
  for (; k < n; ++k) used[p[k]] = 1;
}

template <typename Entry>
void copy_used(std::array<Entry, 256>& used, const std::array<Entry, 256>& map, std::size_t to, std::size_t from,
               std::uint16_t colourCount) {
  used[to] = from < colourCount ? map[from] : Entry{};
}

struct Compaction {
  std::uint16_t coloursUsed = 0;
  bool keepsNumbers = true;  // every index in use keeps its number (0, 1, 2 ... were used)
};

// Numbers the indices marked in `indexRemap` 0, 1, 2 ... in ascending order
// of their old value, overwriting the marks, and copies each one's colour
// into the used-colour table.
Compaction number_used_colours(std::array<std::uint8_t, 256>& indexRemap, unsigned entrySize, TgaWorkArea& work,
                               std::uint16_t colourCount) {
  Compaction result;
  for (std::size_t k = 0; k < indexRemap.size(); ++k) {
    if (indexRemap[k] == 0) continue;
    const std::uint16_t to = result.coloursUsed++;
    if (entrySize == 24)
      copy_used(work.usedBgrMap, work.bgrMap, to, k, colourCount);
    else
      copy_used(work.usedBgraMap, work.bgraMap, to, k, colourCount);
    indexRemap[k] = static_cast<std::uint8_t>(to);
    if (to != k) result.keepsNumbers = false;
  }
  return result;
}

// Gives the indices in `packets`, a whole encoding, their new numbers; the
// packet headers stay.
void renumber_packets(std::span<std::uint8_t> packets, const std::array<std::uint8_t, 256>& remap) {
  std::size_t p = 0;
  while (p < packets.size()) {
    const std::uint8_t header = packets[p++];
    const std::size_t count = header >= 0x80 ? 1 : std::size_t{header} + 1u;
    const std::size_t values = std::min(count, packets.size() - p);
    renumber(packets.subspan(p, values), remap);
    p += values;
  }
}

}  // namespace

std::size_t rle_worst_case(std::size_t inputBytes, std::size_t valueSize) {
  return inputBytes / valueSize * (valueSize + 1);
}

// The packets are made from the indices as they stand, marking the indices
// that they hold on the way, and renumbered afterwards: an encoding that is
// kept is mostly much smaller than the image, so both the marking and the
// renumbering then cost a fraction of a pass over it. Renumbering keeps
// equal indices equal and different ones different, so the packets are
// those of the renumbered indices.
std::uint32_t rle_encode_indices(std::span<std::uint8_t> out, std::span<std::uint8_t> indices, unsigned entrySize,
                                 std::uint16_t& coloursUsed, TgaWorkArea& work, std::uint16_t colourCount) {
  if (entrySize != 24 && entrySize != 32) return NotSmaller;
  std::array<std::uint8_t, 256> indexRemap{};  // first the marks of the indices in use
  std::uint32_t result = NotSmaller;
  if (out.size() >= rle_worst_case(indices.size(), 1))
    result = encode_packets<1, 2, ValueWriter<1, 1, false>>(out.data(), out.size(), indices.data(), indices.size(),
                                                            indices.size(), indices.size(), &indexRemap);
  // "Not smaller" may have stopped the encoder before the end.
  if (result == NotSmaller) mark_used(indices, indexRemap);
  const Compaction compaction = number_used_colours(indexRemap, entrySize, work, colourCount);
  coloursUsed = compaction.coloursUsed;
  if (!compaction.keepsNumbers) {
    if (result == NotSmaller)
      renumber(indices, indexRemap);
    else
      renumber_packets(out.first(result), indexRemap);
  }
  return result;
}

std::uint32_t rle_encode_in_tga_order(std::span<std::uint8_t> out, std::span<const std::uint8_t> pixels,
                                      std::size_t sourceSize, std::size_t destinationSize, std::size_t plainBytes) {
  if (sourceSize == 3) return encode_pixels<3, 3, true>(out, pixels, plainBytes);
  if (destinationSize == 4) return encode_pixels<4, 4, true>(out, pixels, plainBytes);
  return encode_pixels<4, 3, true>(out, pixels, plainBytes);
}

}  // namespace tga
