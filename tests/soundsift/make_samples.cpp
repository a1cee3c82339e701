// Writes the sample banks of samples/soundsift/ into the folder named on the
// command line (the check in samples_test.cpp compares them with the builder).
#include <cstdio>
#include <fstream>
#include <string>

#include "sdt_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundsift_make_samples <folder>\n");
    return 1;
  }
  for (const auto& sample : soundsift::fixtures::sample_banks()) {
    const std::string path = std::string(argv[1]) + "/" + sample.file_name;
    const auto bank = soundsift::fixtures::build_bank(sample.plan);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bank.bytes.data()),
              static_cast<std::streamsize>(bank.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bank.bytes.size());
  }
  return 0;
}
