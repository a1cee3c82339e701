#pragma once

// The one reordering between the two formats' pixels: SSH stores R, G, B
// (, A), TGA B, G, R (, A). Header-only so that the encoders, which write
// pixels into their packets in TGA order, inline it.

#include <cstddef>
#include <cstdint>

namespace tga {

// Converts `count` pixels of In bytes (R, G, B[, A]) to Out bytes (B, G,
// R[, A]): 3 to 3, 4 to 4, or 4 to 3 (alpha dropped). The buffers do not
// overlap.
template <std::size_t In, std::size_t Out>
void swap_red_blue(const std::uint8_t* source, std::uint8_t* destination, std::size_t count) {
  static_assert((In == 3 && Out == 3) || (In == 4 && (Out == 3 || Out == 4)));
  for (std::size_t k = 0; k < count; ++k, source += In, destination += Out) {
    destination[0] = source[2];
    destination[1] = source[1];
    destination[2] = source[0];
    if constexpr (Out == 4) destination[3] = source[3];
  }
}

}  // namespace tga
