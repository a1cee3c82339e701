#pragma once

// The reader's Paeth predictor of filter type 4. (The writer's filters in
// png_rows.cpp compute the same choice without branches.)

#include <cstdint>
#include <cstdlib>

namespace png {

// The nearest of a (left), b (above) and c (above left) to a + b - c, the
// first of equals in that order.
inline std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace png
