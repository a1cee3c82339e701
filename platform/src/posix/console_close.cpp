#include "platform.h"

namespace grim::platform {

// A closed terminal is SIGHUP here, taken by the program with its other
// signals; there is no handler of the console's own to install.
void watch_console_close(ConsoleCloseWatch*) {}

}  // namespace grim::platform
