#include "platform/ensure_directory.h"

#include <cstdlib>

#include "platform/console.h"

namespace grim {

std::string folder_failure_message(std::string_view path, std::string_view error_text) {
  // Control bytes in the name are shown, not sent to the terminal.
  return "Couldn't create directory " + printable(path) + ": " + std::string(error_text) + "\n";
}

void ensure_directory(const char* path) {
  std::string error_text;
  if (create_directory(path, error_text)) return;
  // Through the console, so that standard output is flushed first.
  standard_console().err(folder_failure_message(path, error_text));
  std::exit(1);  // an ordinary exit, so that open streams are flushed
}

}  // namespace grim
