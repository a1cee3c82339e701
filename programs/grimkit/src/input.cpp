#include "grimkit/input.h"

#include "platform/console.h"
#include "platform/input_file.h"

namespace grimkit {

bool load_input(const std::string& path, grim::ByteBuffer& bytes, std::string& error) {
  grim::InputFile file;
  if (!file.open(path.c_str())) {
    error = file.error_text();
    return false;
  }
  switch (grim::read_whole(file, bytes)) {
    case grim::WholeRead::done:
      return true;
    case grim::WholeRead::too_large:
    case grim::WholeRead::no_memory:
      error = grim::format_text("couldn't allocate %llu bytes to read it",
                                static_cast<unsigned long long>(file.size()));
      return false;
    case grim::WholeRead::read_failed:
      error = file.error_text();
      return false;
  }
  return false;
}

}  // namespace grimkit
