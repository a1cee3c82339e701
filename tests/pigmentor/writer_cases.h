/*
 * Builds small SSH textures from hex text and compares the converter's whole output with a table
 * of expected bytes. A test fills WriterCase rows through the two builders and hands them to
 * expect_output with a mode.
 */
#pragma once

// Small textures of the writers' worked examples.

#include "test_util.h"

namespace pigmentor::test {

struct WriterCase {
  const char* what;
  fixture::SshFile file;
  std::string expected;  // the whole output file, hex
};

inline fixture::SshFile paletted(std::uint16_t w, std::uint16_t h, const std::string& indices,
                                 std::vector<fixture::Rgba> entries, std::uint16_t colours) {
  fixture::SshFile f;
  f.pixelType = 2;
  f.width = w;
  f.height = h;
  f.pixelData = hex(indices);
  f.paletteEntries = std::move(entries);
  // Kept apart from the number of entries, so a case can declare fewer or more colours than it
  // stores.
  f.paletteColours = colours;
  return f;
}

inline fixture::SshFile truecolor(std::uint32_t type, std::uint16_t w, std::uint16_t h, const std::string& pixels) {
  fixture::SshFile f;
  f.pixelType = type;
  f.width = w;
  f.height = h;
  f.pixelData = hex(pixels);
  return f;
}

inline void expect_output(const std::vector<WriterCase>& cases, OutputMode mode) {
  for (const auto& c : cases) {
    const Bytes out = convert(fixture::make_ssh(c.file), mode);
    // The expected text goes through bytes and back, which evens out its spacing before the
    // comparison; a mismatch is then shown as readable hex.
    EXPECT_EQ(to_hex(out), to_hex(hex(c.expected))) << c.what;
  }
}

}  // namespace pigmentor::test
