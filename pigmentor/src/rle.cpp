#include "pigmentor/rle.h"

#include <cstring>

namespace pigmentor {
namespace {

enum class RawRule { Indices, Pixels };

// The packet loop of all three encoders over n values of ValueSize bytes.
// Values are compared as they stand in `in`; `remap` (indices only) gives
// the byte written for each index. Returns the encoded length, or
// NotSmaller as soon as the output has reached the input's size.
template <std::size_t ValueSize, RawRule Rule>
std::uint32_t encode_packets(std::uint8_t* out, const std::uint8_t* in, std::size_t n, std::size_t inputBytes,
                             const std::uint8_t* remap) {
  // v[k] == v[k + 1]
  const auto same_as_next = [in](std::size_t k) {
    return std::memcmp(in + k * ValueSize, in + (k + 1) * ValueSize, ValueSize) == 0;
  };
  const auto put_values = [&](std::size_t o, std::size_t first, std::size_t count) {
    if constexpr (Rule == RawRule::Indices) {
      for (std::size_t k = 0; k < count; ++k) out[o + k] = remap[in[first + k]];
    } else {
      std::memcpy(out + o, in + first * ValueSize, count * ValueSize);
    }
  };

  std::size_t i = 0;  // next value
  std::size_t o = 0;  // bytes written
  unsigned carried = 0;  // equal values that the last raw packet left to the next run
  while (i < n) {
    if (o >= inputBytes) return NotSmaller;  // can only grow from here

    unsigned c = carried;
    carried = 0;
    while (c < 127 && i + 1 < n && same_as_next(i)) {
      ++c;
      ++i;
    }
    if (c > 0) {  // run of c + 1 values, ending at v[i]
      out[o++] = static_cast<std::uint8_t>(0x80 + c);
      put_values(o, i, 1);
      o += ValueSize;
      ++i;
      continue;
    }

    // Raw packet of the values v[start .. start + count - 1].
    const std::size_t start = i++;
    std::size_t count = 1;
    unsigned equalNeighbours = 0;  // index rule only
    for (;;) {
      if (i + 1 >= n) {  // v[i] is the last value (or there is none)
        if (count > 1) {
          ++i;
          ++count;
        }
        break;
      }
      if constexpr (Rule == RawRule::Indices) {
        equalNeighbours = same_as_next(i) ? equalNeighbours + 1 : 0;
        if (equalNeighbours == 2) {  // v[i-1] = v[i] = v[i+1]: hand all three to the run
          --count;
          ++i;
          carried = 2;
          break;
        }
      } else {
        if (same_as_next(i)) {  // v[i] = v[i+1]: the run starts with this pair
          ++i;
          carried = 1;
          break;
        }
      }
      ++i;
      if (++count == 128) break;
    }
    out[o++] = static_cast<std::uint8_t>(count - 1);
    put_values(o, start, count);
    o += count * ValueSize;
  }
  // No whole value (n = 0) is never smaller, whatever bytes it leaves over.
  return n > 0 && o < inputBytes ? static_cast<std::uint32_t>(o) : NotSmaller;
}

template <std::size_t ValueSize>
std::uint32_t encode_pixels(std::span<std::uint8_t> out, std::span<const std::uint8_t> pixels) {
  if (out.size() < rle_worst_case(pixels.size(), ValueSize)) return NotSmaller;
  return encode_packets<ValueSize, RawRule::Pixels>(out.data(), pixels.data(), pixels.size() / ValueSize,
                                                    pixels.size(), nullptr);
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
    result = encode_packets<1, RawRule::Indices>(out.data(), indices.data(), indices.size(), indices.size(),
                                                 indexRemap.data());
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
