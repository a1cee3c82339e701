#pragma once

// Where the converter prints: progress on `out`, every message on `err`.
// A null stream swallows its text (the fuzz target runs silent).

#include <cstdio>

namespace pigmentor {

struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// printf to `stream` unless it is null.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void say(std::FILE* stream, const char* format, ...);

}  // namespace pigmentor
