#pragma once

// Reading one FILE of the command line whole into memory, as list and
// extract both do.

#include <string>

#include "bytes/byte_buffer.h"

namespace grimkit {

// Reads `path` into `bytes`. False, with the message in `error` (the
// system's text, or the size that could not be held), when it cannot.
bool load_input(const std::string& path, grim::ByteBuffer& bytes, std::string& error);

}  // namespace grimkit
