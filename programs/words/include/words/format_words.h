#pragma once

// Words that more than one program puts into its messages about the same
// fault of a format library: each program's own table builds its sentences
// around them, so a fault reads alike in every tool that reports it.

#include "refpack/refpack.h"
#include "ssh/ssh_texture.h"

namespace grim::words {

// What the RefPack decoder found wrong with a stream's commands ("" for a
// complete stream).
const char* refpack_status(refpack::RefpackStatus status);

// The part of an SSH file that a truncated read names ("image header").
const char* ssh_part(ssh::Part part);

}  // namespace grim::words
