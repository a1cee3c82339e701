/*
 * Reads an SSH texture out of a byte buffer in memory, keeping the reader's result beside the
 * texture, and builds TGA headers field by field.
 */
#include "tga_test_util.h"

#include "bytes/byte_fields.h"
#include "bytes/byte_source.h"

namespace tga::test {

Loaded load(const Bytes& ssh) {
  Loaded loaded;
  grim::MemorySource source(ssh);
  loaded.read = read_ssh_texture(loaded.texture, source);
  return loaded;
}

Bytes tga_header(int colorMapType, int imageType, int mapLength, int entrySize, int width, int height, int depth,
                 int descriptor) {
  // The fields below fill these 18 bytes exactly.
  Bytes header(18);
  grim::FieldWriter(header)
      .u8(0).u8(colorMapType).u8(imageType).le16(0).le16(mapLength).u8(entrySize).le16(0).le16(0)
      .le16(width).le16(height).u8(depth).u8(descriptor);
  return header;
}

}  // namespace tga::test
