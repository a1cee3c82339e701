/*
 * Turns fixtures into results the tests can compare: hex text to bytes and back, and SSH bytes to
 * a loaded texture or a finished TGA. Loading and converting run on memory, with messages caught
 * in a Capture and read out before it closes. A refused conversion becomes an exception, so
 * callers of convert receive bytes from successful runs alone.
 */
#include "test_util.h"

#include <stdexcept>

namespace pigmentor::test {

Bytes hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char ch : text) {
    if (ch == ' ' || ch == '\n') continue;
    digits += ch;
    // A byte is complete at two digits; blanks are dropped before this, so grouping such as
    // "010203 0909" is free.
    if (digits.size() == 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
  return out;
}

std::string to_hex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes repeat(const Bytes& part, std::size_t times) {
  Bytes out;
  for (std::size_t k = 0; k < times; ++k) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Capture::Capture() : file_(std::tmpfile()) {
  // Throwing here means the destructor does not run, so fclose is not handed a null stream.
  if (file_ == nullptr) throw std::runtime_error("no temporary file");
}
Capture::~Capture() { std::fclose(file_); }

std::string Capture::text() {
  // Written text must be flushed and the position reset before the stream may be read. Reading
  // then stops at the end of the file, where C allows writing to resume.
  std::fflush(file_);
  std::rewind(file_);
  std::string out;
  for (int ch; (ch = std::fgetc(file_)) != EOF;) out += static_cast<char>(ch);
  return out;
}

Loaded load(const Bytes& ssh) {
  Loaded loaded;
  Capture err;
  MemorySource source(ssh);
  loaded.result = read_ssh_texture(loaded.texture, source, "t.ssh", err.stream());
  loaded.messages = err.text();
  return loaded;
}

Bytes convert(const Bytes& ssh, OutputMode mode, TgaWorkArea& work) {
  MemorySink sink;
  Capture err;
  if (!convert_in_memory(ssh, mode, work, sink, err.stream()))
    throw std::runtime_error("conversion refused: " + err.text());
  return sink.bytes();
}

Bytes convert(const Bytes& ssh, OutputMode mode) {
  TgaWorkArea work;
  return convert(ssh, mode, work);
}

Bytes tga_header(int colorMapType, int imageType, int mapLength, int entrySize, int width, int height, int depth,
                 int descriptor) {
  // TGA stores 16-bit fields low byte first: a width of 300 (0x012C) becomes 2C 01.
  const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](int v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); };
  return {0,          lo(colorMapType), lo(imageType), 0,         0,         lo(mapLength), hi(mapLength),
          lo(entrySize), 0,             0,             0,         0,         lo(width),     hi(width),
          lo(height),  hi(height),      lo(depth),     lo(descriptor)};
}

}  // namespace pigmentor::test
