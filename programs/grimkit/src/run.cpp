/*
 * Turns the command line into the run of one command and an exit status. Arguments that do not
 * parse end in usage_error, help and version print and give 0, and the other commands return the
 * status of their own handler. The second function parses the same arguments again, independently
 * of the first.
 */
#include "grimkit/run.h"

#include "grimkit/diff.h"
#include "grimkit/extract.h"
#include "grimkit/list.h"
#include "grimkit/options.h"
#include "grimkit/pack.h"
#include "grimkit/serve.h"

namespace grimkit {

int run(std::span<const std::string> arguments, grim::Console& console) {
  Options options;
  std::string error;
  if (!parse_command_line(arguments, options, error)) return usage_error(console, error);
  switch (options.command) {
    case Command::help:
      console.out(usage_text());
      return 0;
    case Command::version:
      console.out(version_text() + "\n");
      return 0;
    case Command::list:
      return run_list(options, console);
    case Command::pack:
      return run_pack(options, console);
    case Command::extract:
      return run_extract(options, console);
    case Command::diff:
      return run_diff(options, console);
    case Command::serve:
      return run_serve(options, console);
  }
  return 2;  // every command is handled above
}

// Arguments that do not parse give 1 as well, since && stops before the command is compared.
int standard_output_failure_status(std::span<const std::string> arguments) {
  Options options;
  std::string error;
  return parse_command_line(arguments, options, error) && options.command == Command::diff ? 2 : 1;
}

}  // namespace grimkit
