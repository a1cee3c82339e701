// Differential fuzz target: the run-length encoders, which measure packets
// on equality bits 64 bytes at a time, against the step-by-step form of the
// packet rules, on values, value sizes and lengths that the input chooses.
//
// Input: one byte of settings, then the values.
//   bits 0-1  the encoder: 0 indices (1 byte), 1 and 3 BGR pixels (3 bytes),
//             2 BGRA pixels (4 bytes)
//   bits 2-3  bytes after the last whole pixel (taken modulo the pixel size)
//   bit  4    0: the rest is pairs (value, run length - 1), so that long runs
//             and long raw stretches are cheap to reach; a value's pixel has
//             every byte 0x5A but one, chosen by the value's high bits,
//             which holds its low bits (neighbouring values differ in one
//             byte anywhere in the pixel). 1: the rest is the bytes as they
//             are.
// Pixels also go through the encoder that reads them in SSH order and
// writes its packets in TGA order (R/B swapped; 4-byte pixels also with
// their alpha set to 0xFF and dropped), against the step-by-step packets of
// the converted pixels.
// Input and output buffers have exactly the sizes the encoders may use, so
// that a read or write past either is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "tga/rle.h"
#include "rle_reference.h"

namespace {

using namespace pigmentor;
using namespace tga;
using Bytes = std::vector<std::uint8_t>;

// Enough for several moves of the encoders' 16 KiB window of bits, small enough to run fast.
constexpr std::size_t kMaxBytes = std::size_t{1} << 16;

[[noreturn]] void finding() { std::abort(); }

Bytes build_values(std::span<const std::uint8_t> rest, std::size_t valueSize, bool asIs) {
  if (asIs) return Bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(std::min(rest.size(), kMaxBytes)));
  Bytes values;
  for (std::size_t k = 0; k + 1 < rest.size() && values.size() < kMaxBytes; k += 2) {
    Bytes pixel(valueSize, 0x5A);
    pixel[(rest[k] >> 4) % valueSize] = static_cast<std::uint8_t>(rest[k] & 0x0F);
    if (valueSize == 1) pixel[0] = rest[k];
    for (unsigned run = 0; run <= rest[k + 1]; ++run) values.insert(values.end(), pixel.begin(), pixel.end());
  }
  return values;
}

void check_indices(const Bytes& original) {
  Bytes indices = original;
  indices.shrink_to_fit();
  const std::array<std::uint8_t, 256> remap = fixtures::used_index_numbers(original);
  const fixtures::Reference expected = fixtures::reference_encode(original, 1, true, remap.data());
  Bytes out(rle_worst_case(indices.size(), 1));
  std::uint16_t colours = 0;
  TgaWorkArea fresh;
  const std::uint32_t got = rle_encode_indices(out, indices, 24, colours, fresh, 256);
  if (got != expected.result) finding();
  if (got != NotSmaller) {
    if (!std::equal(expected.out.begin(), expected.out.end(), out.begin())) finding();
    if (indices != original) finding();  // the input stays as it was
  } else {
    for (std::size_t k = 0; k < indices.size(); ++k)
      if (indices[k] != remap[original[k]]) finding();  // renumbered for the plain form
  }
}

void check_pixels(Bytes pixels, std::size_t valueSize) {
  pixels.shrink_to_fit();
  const fixtures::Reference expected = fixtures::reference_encode(pixels, valueSize, false, nullptr);
  Bytes out(rle_worst_case(pixels.size(), valueSize));
  const Bytes before = pixels;
  // The values in TGA order: the encoder of SSH-order pixels on them with
  // red and blue exchanged writes them back in that order.
  const std::uint32_t got = rle_encode_in_tga_order(out, fixtures::exchange_red_blue(pixels, valueSize), valueSize,
                                                    valueSize, pixels.size());
  if (got != expected.result) finding();
  if (got != NotSmaller && !std::equal(expected.out.begin(), expected.out.end(), out.begin())) finding();
  if (pixels != before) finding();
}

void check_in_tga_order(Bytes pixels, std::size_t sourceSize, std::size_t destinationSize) {
  if (destinationSize < sourceSize)
    for (std::size_t k = 3; k < pixels.size() / 4 * 4; k += 4) pixels[k] = 0xFF;
  pixels.shrink_to_fit();
  const std::size_t plain = sourceSize == destinationSize ? pixels.size() : pixels.size() * destinationSize / sourceSize;
  const fixtures::Reference expected =
      fixtures::reference_encode(fixtures::in_tga_order(pixels, sourceSize, destinationSize, plain), destinationSize,
                                 false, nullptr);
  Bytes out(pixels.size() / sourceSize * (destinationSize + 1));
  const std::uint32_t got = rle_encode_in_tga_order(out, pixels, sourceSize, destinationSize, plain);
  if (got != expected.result) finding();
  if (got != NotSmaller && !std::equal(expected.out.begin(), expected.out.end(), out.begin())) finding();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t settings = data[0];
  const std::size_t encoder = settings & 3;
  const std::size_t valueSize = encoder == 0 ? 1 : encoder == 2 ? 4 : 3;
  Bytes values = build_values(std::span(data + 1, size - 1), valueSize, (settings & 0x10) != 0);
  if (valueSize == 1) {
    check_indices(values);
    return 0;
  }
  // Bytes after the last whole pixel copy the bytes a pixel before them, so
  // that they look equal to the comparisons that must not count them.
  values.resize(values.size() / valueSize * valueSize);
  const std::size_t extra = ((settings >> 2) & 3) % valueSize;
  for (std::size_t k = 0; k < extra && values.size() >= valueSize; ++k) values.push_back(values[values.size() - valueSize]);
  check_in_tga_order(values, valueSize, valueSize);
  if (valueSize == 4) check_in_tga_order(values, 4, 3);
  check_pixels(std::move(values), valueSize);
  return 0;
}
