#pragma once

// Reading one FILE of the command line whole into memory, as list and
// extract both do.

#include <string>

#include "bytes/byte_buffer.h"
#include "platform/input_image.h"

namespace grimkit {

// Reads `path` into `bytes`. False, with the message in `error` (the
// system's text, or the size that could not be held), when it cannot.
bool load_input(const std::string& path, grim::ByteBuffer& bytes, std::string& error);

// The same as an image whose pages come in only as they are read (mapped
// where the system allows): a reader that looks at a few parts of a large
// file never holds the rest.
bool map_input(const std::string& path, grim::InputImage& image, std::string& error);

}  // namespace grimkit
