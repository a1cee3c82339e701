/*
 * Computes a picture pixel by pixel from hashed noise, and writes byte buffers to disk.
 * photo_picture samples three noise fields per pixel, for light, hue and alpha, each a weighted
 * sum of six grids whose corner values come straight from the hash. No random state is carried
 * from one pixel to the next, so the same size and seed give the same picture again. Writing a
 * file shares nothing with the picture code and takes any bytes.
 */
#include "photo_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace grimkit::bench {
namespace {

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

// Value noise in [0, 1): random values on a grid of `cell` pixels, blended
// with a smooth step.
double value_noise(double x, double y, double cell, std::uint32_t seed) {
  const double gx = x / cell, gy = y / cell;
  const auto x0 = static_cast<std::uint32_t>(gx), y0 = static_cast<std::uint32_t>(gy);
  const double fx = gx - x0, fy = gy - y0;
  // The slope of this curve is 0 at both ends of a cell, so neighbouring cells join without a
  // visible crease; fx = 0.25 gives sx = 0.15625.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto at = [&](std::uint32_t i, std::uint32_t j) { return (hash(i, j, seed) & 0xFFFF) / 65536.0; };
  const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Each octave halves both the cell and the amplitude and takes its own seed. Dividing by the
// summed weights (1.96875 after six octaves) keeps the result in [0, 1).
double fractal(double x, double y, double cell, std::uint32_t seed) {
  double sum = 0, weight = 0, amplitude = 1;
  for (int octave = 0; octave < 6; ++octave) {
    sum += amplitude * value_noise(x, y, cell, seed + octave);
    weight += amplitude;
    amplitude *= 0.5;
    cell /= 2;
  }
  return sum / weight;
}

// The clamp has to come before the cast, since converting an out-of-range double to a byte is
// undefined. The fraction is dropped.
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

std::vector<std::uint8_t> photo_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  // The largest cells follow the longer side, so the layout scales with the picture: 4096 pixels
  // give cells of 1024, and 32 in the last octave.
  const double scale = std::max(width, height) / 4.0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double light = fractal(x, y, scale, seed);
      const double hue = fractal(x, y, scale / 2, seed + 100);
      const double mask = fractal(x, y, scale, seed + 200);
      double r = 255 * light * (0.6 + 0.8 * hue);
      double g = 255 * light * (1.1 - 0.4 * hue);
      double b = 255 * (0.3 + 0.7 * light) * (1.2 - hue);
      // A sharp edge: a darker "shadow" where the light noise is low.
      if (light < 0.42) r *= 0.55, g *= 0.6, b *= 0.7;
      const std::uint32_t grain = hash(x, y, seed + 300);
      r += static_cast<int>(grain & 7) - 3.5;
      g += static_cast<int>((grain >> 3) & 7) - 3.5;
      b += static_cast<int>((grain >> 6) & 7) - 3.5;
      // Opaque below 0.45, then a linear fall that reaches 0 at 0.70: a mask of 0.55 gives about
      // 153.
      const double alpha = mask < 0.45 ? 255 : 255 * std::max(0.0, 1 - (mask - 0.45) * 4);
      std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
      p[0] = to_byte(r);
      p[1] = to_byte(g);
      p[2] = to_byte(b);
      p[3] = to_byte(alpha);
    }
  }
  return rgba;
}

bool write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; buffered bytes may
  // also fail only here.
  return std::fclose(file) == 0 && written;
}

}  // namespace grimkit::bench
