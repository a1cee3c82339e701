// Soundsift: unpacks SDT sound banks into ".vag" and ".mp2" files, one folder
// per bank. Everything but the reading of the arguments lives in the core
// library.
#include <string>
#include <vector>

#include "soundsift/bank_extractor.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  soundsift::StdConsole console;
  soundsift::DiskSink files;
  return soundsift::run_soundsift(args, files, console);
}
