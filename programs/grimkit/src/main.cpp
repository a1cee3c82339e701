// grimkit: looks inside Grimspire's textures, archives and sound banks and
// takes out what they hold.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/standard_streams.h"
#include "grimkit/run.h"

int main(int argc, char** argv) {
  grim::open_closed_standard_streams();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = grimkit::run(arguments, grim::standard_console());
  return grim::finish_standard_output(status, "grimkit: ", grimkit::standard_output_failure_status(arguments));
}
