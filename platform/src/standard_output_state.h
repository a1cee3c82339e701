#pragma once

// What the process's StdConsole has seen of standard output, so that the
// exit check can tell whether anything went there and how a write failed.

namespace grim::detail {

struct StandardOutputState {
  bool written = false;  // some text went to standard output
  bool failed = false;   // a write or flush of it failed
  int error = 0;         // the errno of the first failure, 0 when the system gave none
};

StandardOutputState& standard_output_state();

}  // namespace grim::detail
