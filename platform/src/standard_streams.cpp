#include "platform/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform.h"
#include "standard_output_state.h"

namespace grim {

namespace {
// Set when descriptor 1 was closed at start and now points at the null device.
bool standard_output_was_closed = false;
}  // namespace

void open_closed_standard_streams() {
  const unsigned closed = platform::reopen_closed_standard_streams();
  standard_output_was_closed = (closed & 2u) != 0;
}

int finish_standard_output(int status, std::string_view prefix, int failureStatus) {
  auto& state = detail::standard_output_state();
  standard_console().flush_out();
  if (std::ferror(stdout) != 0 && !state.failed) {
    state.failed = true;  // written around the console; the system's reason is gone
  }
  // Started with standard output closed: every word the program printed
  // would have failed on the closed descriptor (the null device took its
  // place only so that no file gets its number).
  if (standard_output_was_closed && state.written && !state.failed) {
    state.failed = true;
    state.error = EBADF;
  }
  if (!state.failed) return status;
  const int error = state.error != 0 ? state.error : EIO;
  standard_console().err(std::string(prefix) +
                         format_text("Couldn't write to standard output: %s\n", std::strerror(error)));
  return failureStatus;
}

}  // namespace grim
