// Writes the benchmarks' photo-like picture as raw RGBA bytes, for the other
// PNG writers to compress the very same pixels:
//   make_grimkit_photo_picture <path> <width> <height>
#include <cstdio>
#include <cstdlib>

#include "photo_picture.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <path> <width> <height>\n", argv[0]);
    return 2;
  }
  const auto width = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto height = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto rgba = grimkit::bench::photo_picture(width, height);
  if (!grimkit::bench::write_whole_file(argv[1], rgba)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
