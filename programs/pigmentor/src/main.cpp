// Pigmentor: converts SSH textures into TGA images. All of the work is in
// pigmentor_core; this only hands over the command line, the standard
// streams and the disk.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/output_tree.h"
#include "platform/standard_streams.h"
#include "pigmentor/driver.h"

int main(int argc, char** argv) {
  grim::open_closed_standard_streams();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  grim::DiskTreeOpener trees;
  return grim::finish_standard_output(pigmentor::run(arguments, grim::standard_console(), trees));
}
