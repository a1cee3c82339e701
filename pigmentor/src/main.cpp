// Pigmentor: converts SSH textures into TGA images. All of the work is in
// pigmentor_core; this only hands over the command line.
#include <string>
#include <vector>

#include "pigmentor/driver.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return pigmentor::run_pigmentor(args, pigmentor::Console{});
}
