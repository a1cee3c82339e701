// Packs a real folder into a VEZODUZA archive with the test builder, every
// file stored or every file compressed (files too large for one RefPack
// stream stay stored), for scripts/bench-unbaler.sh.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "archive_builder.h"

int main(int argc, char** argv) {
  using namespace unbaler::fixtures;
  if (argc != 4 || (std::strcmp(argv[2], "stored") != 0 && std::strcmp(argv[2], "compressed") != 0)) {
    std::fprintf(stderr, "usage: unbaler_make_bench_archive <folder> <stored|compressed> <out.LNK>\n");
    return 1;
  }
  const Packing packing = std::strcmp(argv[2], "stored") == 0 ? Packing::Stored : Packing::Compressed;
  const Bytes image = build_archive(folder_from_disk(argv[1], packing));
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  std::printf("%s: %zu bytes\n", argv[3], image.size());
  return 0;
}
