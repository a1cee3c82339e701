#pragma once

// TGA run-length encoders (image types 9 and 10) and the used-colour
// compaction of the colour map.
//
// Packets: a header byte, bit 7 set for a run (one value standing for
// count equal values), clear for a raw packet (count values); bits 0-6 hold
// count - 1. The image is one stream of values in stored order, so a packet
// may run on from one row into the next.
//
// The three encoders share one packet loop but end a raw packet by
// different rules, and both rules are part of our output format:
//   - indices: a pair of equal values stays raw; three equal values end the
//     raw packet before the first of them, and the run starts with them;
//   - 3- and 4-byte pixels: the first pair of equal values ends the raw
//     packet, and the run starts with that pair.
// A raw packet of one value never takes the last value of the image; that
// value gets a raw packet of its own.
//
// The encoders reach the packets of these rules without stepping value by
// value: each packet is measured on bits that say which bytes equal the
// byte one value further on (see rle.cpp).

#include <array>
#include <cstdint>
#include <span>

#include "tga/tga.h"

namespace tga {

// Result of an encoder when the packets are not smaller than the input.
inline constexpr std::uint32_t NotSmaller = 0xFFFFFFFF;

// The largest encoding of `inputBytes` bytes of `valueSize`-byte values
// (every value in a packet of its own); twice the input always suffices.
std::size_t rle_worst_case(std::size_t inputBytes, std::size_t valueSize);

// Compacts the colour map for `indices` (always): the indices in use are
// numbered 0, 1, 2 ... in ascending order of their old value, and each used
// colour is copied into usedBgrMap (entrySize 24, from bgrMap) or
// usedBgraMap (32, from bgraMap). Only the first `colourCount` entries of
// the map are the image's colours: an index from colourCount on gets an
// all-zero entry. Stores the number of colours used (0 to 256) in
// `coloursUsed`, then encodes the new indices into `out`.
// Returns the encoded length when it is smaller than indices.size();
// otherwise NotSmaller, and every index has been rewritten to its new
// number. An entrySize other than 24 and 32 gives NotSmaller and changes
// nothing. `out` needs rle_worst_case(indices.size(), 1) bytes.
std::uint32_t rle_encode_indices(std::span<std::uint8_t> out, std::span<std::uint8_t> indices, unsigned entrySize,
                                 std::uint16_t& coloursUsed, TgaWorkArea& work, std::uint16_t colourCount);

// The packets of the pixels after to_tga_order(pixels, sourceSize, ...,
// destinationSize, count), made from the texture's pixels as they stand: 3
// to 3, 4 to 4, or 4 to 3, which needs an alpha of 0xFF in every pixel.
// Returns the encoded length when it is smaller than plainBytes, the length
// of the plain converted form (bytes after the last whole pixel are not
// encoded but count in it), otherwise NotSmaller. `out` needs
// pixels.size() / sourceSize * (destinationSize + 1) bytes, which is
// rle_worst_case(pixels.size(), 3 or 4) for 3 to 3 and 4 to 4.
std::uint32_t rle_encode_in_tga_order(std::span<std::uint8_t> out, std::span<const std::uint8_t> pixels,
                                      std::size_t sourceSize, std::size_t destinationSize, std::size_t plainBytes);

}  // namespace tga
