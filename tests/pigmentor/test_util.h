#pragma once

// Helpers of the converter's tests: byte tables written as hex text, a
// stream whose text can be read back, and loading or converting a fixture
// in memory.

#include <cstdio>
#include <string>
#include <vector>

#include "pigmentor/driver.h"
#include "pigmentor/ssh_texture.h"
#include "pigmentor/tga.h"
#include "ssh_fixture.h"

namespace pigmentor::test {

using Bytes = std::vector<std::uint8_t>;

// "00 01 FF" -> {0x00, 0x01, 0xFF}; spaces and line breaks are ignored.
Bytes hex(const std::string& text);
std::string to_hex(const Bytes& bytes);
Bytes concat(std::initializer_list<Bytes> parts);
Bytes repeat(const Bytes& part, std::size_t times);

// A temporary stream for messages; text() reads what was written.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* stream() { return file_; }
  std::string text();

 private:
  std::FILE* file_;
};

struct Loaded {
  int result = 0;
  SshTexture texture;
  std::string messages;
};
// read_ssh_texture on the bytes, with "t.ssh" as the name in messages.
Loaded load(const Bytes& ssh);

// Converts an SSH file in memory with a fresh work area unless one is given.
Bytes convert(const Bytes& ssh, OutputMode mode);
Bytes convert(const Bytes& ssh, OutputMode mode, TgaWorkArea& work);

// The header that a mode's table row gives, as 18 bytes.
Bytes tga_header(int colorMapType, int imageType, int mapLength, int entrySize, int width, int height, int depth,
                 int descriptor);

}  // namespace pigmentor::test
