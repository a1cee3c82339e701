// Unbaler: unpacks one VEZODUZA archive into "VEZODUZA_extracted/" beside it.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/output_tree.h"
#include "platform/standard_streams.h"
#include "unbaler/unbaler.h"

int main(int argc, char** argv) {
  grim::open_closed_standard_streams();
  // Skips the program's name. With argc 0 there is nothing to skip, so the list stays empty and
  // run answers with the usage line.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  grim::DiskTreeOpener trees;
  return grim::finish_standard_output(unbaler::run(arguments, grim::standard_console(), trees));
}
