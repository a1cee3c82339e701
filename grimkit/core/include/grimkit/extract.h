#pragma once

// grimkit extract: every FILE of the command line written below
// options.directory, converted as the options say.

#include "common/console.h"
#include "grimkit/options.h"

namespace grimkit {

// Extracts options.files in order. Messages go to `console` as
// "grimkit: PATH: message"; with options.verbose each written path goes to
// standard output. Returns the exit status: 0 when every FILE and every
// entry was handled, 1 when any failed.
int run_extract(const Options& options, grim::Console& console);

}  // namespace grimkit
