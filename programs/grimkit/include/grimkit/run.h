#pragma once

// The whole grimkit program: the command line, then list or extract.

#include <span>
#include <string>

#include "platform/console.h"

namespace grimkit {

// `arguments` without the program's name. Returns the exit status: 0 when
// everything was handled, 1 when a FILE or an entry failed, 2 for a wrong
// command line (with a one-line hint to --help on standard error).
int run(std::span<const std::string> arguments, grim::Console& console);

// The exit status when standard output failed: 2 for diff, whose 1 says
// that the two files differ, 1 for every other command.
int standard_output_failure_status(std::span<const std::string> arguments);

}  // namespace grimkit
