// Soundsift: unpacks SDT sound banks into ".vag" and ".mp2" files, one folder
// per bank. Everything but the reading of the arguments and the choice of
// the disk lives in the core library.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/output_tree.h"
#include "platform/standard_streams.h"
#include "soundsift/bank_extractor.h"

int main(int argc, char** argv) {
  grim::open_closed_standard_streams();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  grim::DiskTreeOpener trees;
  return grim::finish_standard_output(soundsift::run(arguments, grim::standard_console(), trees));
}
