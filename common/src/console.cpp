/*
 * Formats messages and writes them to the two standard streams. A failed write or flush of
 * standard output is not returned to the caller but noted in one process-wide state. The formatted
 * calls build their whole text first, then hand it to out() or err().
 */
#include "common/console.h"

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

void note_output_failure(int error) {
  auto& state = detail::standard_output_state();
  // The first failure's number is kept; later ones do not overwrite it.
  if (!state.failed) state.error = error;
  state.failed = true;
}

std::string vformat_text(const char* format, std::va_list arguments) {
  // Measuring uses up the list it reads, so it gets a copy and the second pass still has the
  // original.
  std::va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  // Room for the terminating null is counted in: "abc" measures 3 and passes 4, or the "c" would
  // be cut.
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

}  // namespace

std::string format_text(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::string text = vformat_text(format, arguments);
  va_end(arguments);
  return text;
}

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
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_output_failure(errno);
}

void StdConsole::flush_out() {
  errno = 0;
  if (std::fflush(stdout) != 0) note_output_failure(errno);
}

void StdConsole::err(std::string_view text) {
  // Standard output first, so that "> log 2>&1" keeps the order of events.
  flush_out();
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

StdConsole& standard_console() {
  static StdConsole console;
  return console;
}

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Unsigned, since a negative char would pass for a control byte. Byte 10 becomes \x0A; bytes
    // from 128 up stay, which keeps UTF-8 intact.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace grim
