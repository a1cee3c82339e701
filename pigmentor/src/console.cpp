/*
 * Formats printf-style text straight to a stream; with a null stream the message is dropped.
 */
#include "pigmentor/console.h"

#include <cstdarg>

namespace pigmentor {

void say(std::FILE* stream, const char* format, ...) {
  if (stream == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}

}  // namespace pigmentor
