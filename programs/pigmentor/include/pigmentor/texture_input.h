#pragma once

// The converter's reading of a texture: the SSH reader on a file named on
// the command line, and the converter's words for what the reader found.

#include <string>

#include "bytes/byte_source.h"
#include "platform/console.h"
#include "ssh/ssh_texture.h"

namespace pigmentor {

// Opens `path`, loads its first image into `texture` and closes the file.
// Returns 1 on success; on failure prints its message and returns 0.
int load_ssh_texture(ssh::SshTexture& texture, const std::string& path, grim::Console& console);

// The same from any source; `path` becomes sourcePath and names the input in
// messages. A header that reports more than one image gives a warning first,
// whether the first image can be read or not.
int read_ssh_texture(ssh::SshTexture& texture, grim::ByteSource& source, const std::string& path,
                     grim::Console& console);

}  // namespace pigmentor
