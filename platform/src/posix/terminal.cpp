/*
 * Asks the system whether standard error is a terminal and how wide, giving 0 columns on failure.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace grim {

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t standard_error_columns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace grim
