/*
 * Formats text and writes it to standard output and standard error. A failed write or flush of
 * standard output is not reported to the caller but noted in one shared state, which outlives the
 * call.
 */
#include "platform/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "standard_output_state.h"

namespace grim {

namespace detail {

StandardOutputState& standard_output_state() {
  static StandardOutputState state;
  return state;
}

}  // namespace detail

namespace {

// Only the first failure's errno is kept; later ones often just follow from it.
void note_output_failure(int error) {
  auto& state = detail::standard_output_state();
  if (!state.failed) state.error = error;
  state.failed = true;
}

}  // namespace

void Console::outf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string text = vformat_text(format, arguments);
  va_end(arguments);
  out(text);
}

void Console::errf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const std::string text = vformat_text(format, arguments);
  va_end(arguments);
  err(text);
}

void StdConsole::out(std::string_view text) {
  if (text.empty()) return;
  detail::standard_output_state().written = true;
  // Cleared so that a short write that sets no errno records 0, not a stale error.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_output_failure(errno);
}

void StdConsole::flush_out() {
  // Output is usually buffered, so a full disk may show only here, after fwrite() took every byte.
  errno = 0;
  if (std::fflush(stdout) != 0) note_output_failure(errno);
}

void StdConsole::err(std::string_view text) {
  // Standard output first, so that "> log 2>&1" keeps the order of events.
  flush_out();
  // Checked after the flush, so an empty text still flushes standard output.
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

StdConsole& standard_console() {
  static StdConsole console;
  return console;
}

}  // namespace grim
