#include "test_util.h"

#include <stdexcept>

#include "platform/input_file.h"
#include "texture_convert.h"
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
  if (!fixtures::convert_texture_in_memory(ssh, mode, work, sink)) throw std::runtime_error("conversion refused");
  return sink.bytes();
}

Bytes convert(const Bytes& ssh, OutputMode mode) {
  TgaWorkArea work;
  return convert(ssh, mode, work);
}

}  // namespace pigmentor::test
