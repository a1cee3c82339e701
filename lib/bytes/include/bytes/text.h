#pragma once

// Text for messages: printf-style formatting and names made safe to show.

#include <cstdarg>
#include <string>
#include <string_view>

#if defined(__MINGW32__)
#define GRIM_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#elif defined(__GNUC__)
#define GRIM_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#else
#define GRIM_PRINTF_FORMAT(format_index, first_argument)
#endif

namespace grim {

// printf-style formatting into a string of the length needed.
GRIM_PRINTF_FORMAT(1, 2) std::string format_text(const char* format, ...);

// The same with the arguments already taken.
std::string vformat_text(const char* format, std::va_list arguments);

// `text` as messages show names taken from files or the command line:
// control bytes (0 to 31 and 127) as "\xNN", every other byte as it is, so
// that UTF-8 names still read as text and no name can steer a terminal.
std::string printable(std::string_view text);

}  // namespace grim
