#include "common/ensure_directory.h"

#include <cstdlib>

#include "common/console.h"

namespace grim {

void ensure_directory(const char* path) {
  std::string error_text;
  if (create_directory(path, error_text)) return;
  // Through the console, so that standard output is flushed first; control
  // bytes in the name are shown, not sent to the terminal.
  standard_console().err(
      format_text("Couldn't create directory %s: %s\n", printable(path).c_str(), error_text.c_str()));
  std::exit(1);  // an ordinary exit, so that open streams are flushed
}

}  // namespace grim
