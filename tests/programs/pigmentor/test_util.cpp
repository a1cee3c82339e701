#include "test_util.h"

#include <stdexcept>

#include "bytes/byte_fields.h"
#include "platform/input_file.h"
#include "tga/byte_sink.h"

namespace pigmentor::test {

Loaded load(const Bytes& ssh) {
  Loaded loaded;
  grim::CapturedConsole console;
  grim::MemorySource source(ssh);
  loaded.result = read_ssh_texture(loaded.texture, source, "t.ssh", console);
  loaded.messages = console.err_text;
  return loaded;
}

Bytes convert(const Bytes& ssh, OutputMode mode, TgaWorkArea& work) {
  CollectingSink sink;
  grim::CapturedConsole console;
  if (!convert_in_memory(ssh, mode, work, sink, console))
    throw std::runtime_error("conversion refused: " + console.err_text);
  return sink.bytes();
}

Bytes convert(const Bytes& ssh, OutputMode mode) {
  TgaWorkArea work;
  return convert(ssh, mode, work);
}

Bytes tga_header(int colorMapType, int imageType, int mapLength, int entrySize, int width, int height, int depth,
                 int descriptor) {
  Bytes header(18);
  grim::FieldWriter(header)
      .u8(0).u8(colorMapType).u8(imageType).le16(0).le16(mapLength).u8(entrySize).le16(0).le16(0)
      .le16(width).le16(height).u8(depth).u8(descriptor);
  return header;
}

}  // namespace pigmentor::test
