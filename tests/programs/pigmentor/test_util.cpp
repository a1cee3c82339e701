/*
 * Reads an SSH texture from bytes in memory and returns its result, texture and error text
 * together.
 */
#include "test_util.h"

#include "platform/input_file.h"

namespace pigmentor::test {

Loaded load(const Bytes& ssh) {
  Loaded loaded;
  grim::CapturedConsole console;
  grim::MemorySource source(ssh);
  loaded.result = read_ssh_texture(loaded.texture, source, "t.ssh", console);
  loaded.messages = console.err_text;
  return loaded;
}

}  // namespace pigmentor::test
