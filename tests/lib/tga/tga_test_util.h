#pragma once

// Helpers of the TGA writers' tests: byte tables written as hex text (from
// the fixtures), and a texture converted in memory by the format libraries
// alone, as a program does it between its reading and its output file.

#include <string>
#include <vector>

#include "byte_text.h"
#include "ssh/ssh_texture.h"
#include "ssh_fixture.h"
#include "texture_convert.h"
#include "tga/tga.h"
#include "tga/work_buffers.h"

namespace tga {
// The tests name the SSH records as the writers' own, and share the
// converter's fixtures.
using namespace ::ssh;
namespace fixtures = ::pigmentor::fixtures;
}  // namespace tga

namespace tga::test {

using fixtures::Bytes;
using fixtures::concat;
using fixtures::hex;
using fixtures::repeat;
using fixtures::to_hex;

// The first image of `ssh`, read; the reader's fault when it was refused.
struct Loaded {
  TextureRead read;
  SshTexture texture;
};
Loaded load(const Bytes& ssh);

// Converts an SSH file in memory with a fresh work area unless one is given.
// A refused file or buffer throws.
using fixtures::convert;

// The header that a mode's table row gives, as 18 bytes.
Bytes tga_header(int colorMapType, int imageType, int mapLength, int entrySize, int width, int height, int depth,
                 int descriptor);

}  // namespace tga::test
