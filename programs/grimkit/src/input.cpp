/*
 * Opens a file by path and either reads it whole into a buffer or maps it as an image. Both ways
 * end in taken(), which turns the outcome into true, or false with a message.
 */
#include "grimkit/input.h"

#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/input_image.h"

namespace grimkit {

namespace {

// True when the whole of `file` was taken; else false with the message.
bool taken(grim::WholeRead outcome, const grim::InputFile& file, std::string& error) {
  switch (outcome) {
    case grim::WholeRead::done:
      return true;
    case grim::WholeRead::too_large:
    case grim::WholeRead::no_memory:
      // The size comes from the open file, so the message shows how much was needed.
      error = grim::format_text("couldn't allocate %llu bytes to read it",
                                static_cast<unsigned long long>(file.size()));
      return false;
    case grim::WholeRead::read_failed:
      // The reason is kept by the file object, so it is asked for before that object goes away.
      error = file.error_text();
      return false;
  }
  return false;
}

}  // namespace

bool load_input(const std::string& path, grim::ByteBuffer& bytes, std::string& error) {
  grim::InputFile file;
  if (!file.open(path.c_str())) {
    error = file.error_text();
    return false;
  }
  return taken(grim::read_whole(file, bytes), file, error);
}

bool map_input(const std::string& path, grim::InputImage& image, std::string& error) {
  grim::InputFile file;
  if (!file.open(path.c_str())) {
    error = file.error_text();
    return false;
  }
  return taken(image.load_on_demand(file), file, error);
}

}  // namespace grimkit
