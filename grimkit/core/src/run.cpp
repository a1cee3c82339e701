/*
 * Parses the command line and hands the options to the command they name, whose result becomes the
 * exit status. A command line that does not parse gives 2, apart from the 1 of a pack or extract
 * that failed.
 */
#include "grimkit/run.h"

#include "grimkit/list.h"
#include "grimkit/options.h"
#include "grimkit/pack.h"
#if defined(GRIMKIT_HAS_EXTRACT)
#include "grimkit/extract.h"
#endif

namespace grimkit {

int run(std::span<const std::string> arguments, grim::Console& console) {
  Options options;
  std::string error;
  if (!parse_command_line(arguments, options, error)) {
    console.errf("grimkit: %s\nTry 'grimkit --help' for more information.\n", error.c_str());
    return 2;
  }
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
#if defined(GRIMKIT_HAS_EXTRACT)
      return run_extract(options, console);
#else
      // The one case here that leaves the switch, so the message below can speak of extract alone.
      break;
#endif
  }
  console.err("grimkit: extract is not part of this build\n");
  return 1;
}

}  // namespace grimkit
