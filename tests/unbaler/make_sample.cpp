// Writes the sample archive of samples/unbaler/ to the path given.
#include <cstdio>
#include <fstream>

#include "archive_builder.h"

// Builds the sample tree as an archive in memory and writes it to the one path given, replacing
// whatever that file held.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: unbaler_make_sample <file.LNK>\n");
    return 1;
  }
  const auto bytes = unbaler::fixtures::build_archive(unbaler::fixtures::sample_tree());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error still shows in the test below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
