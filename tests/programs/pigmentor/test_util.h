#pragma once

// Helpers of the converter's tests: byte tables written as hex text (from
// the fixtures), and loading or converting a fixture in memory.

#include <string>
#include <vector>

#include "byte_text.h"
#include "platform/console.h"
#include "pigmentor/driver.h"
#include "ssh/ssh_texture.h"
#include "tga/tga.h"
#include "ssh_fixture.h"
#include "texture_convert.h"

namespace pigmentor::test {

using fixtures::Bytes;
using fixtures::concat;
using fixtures::hex;
using fixtures::repeat;
using fixtures::to_hex;

// The program's banner and closing line.
inline const std::string kBanner = "\tGrimspire SSH to TGA image converter by Brannoxvel\n\n";
inline const std::string kClosing = "\nConversion complete!\n";

struct Loaded {
  int result = 0;
  SshTexture texture;
  std::string messages;
};
// read_ssh_texture on the bytes, with "t.ssh" as the name in messages.
Loaded load(const Bytes& ssh);

// Converts an SSH file in memory, as the converter does between its input and
// its output file, with a fresh work area unless one is given.
using fixtures::convert;

}  // namespace pigmentor::test
