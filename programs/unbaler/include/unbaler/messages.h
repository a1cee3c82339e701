#pragma once

// Unbaler's words for what the archive walk refuses, each a whole line.

#include <string>
#include <string_view>

#include "lnk/walk.h"
#include "refpack/refpack.h"

namespace unbaler {

// The message for a fault of the walk.
std::string fault_message(const lnk::Fault& fault);

// The message for the RefPack stream of the file at `path` (inside the
// archive) that the decoder stopped in with `status`.
std::string damaged_stream_message(std::string_view path, refpack::RefpackStatus status);

}  // namespace unbaler
