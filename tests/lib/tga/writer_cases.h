/*
 * Builds small paletted and truecolor SSH files from hex text and compares their converted output
 * with whole expected files. A failing case is named by its text, and the remaining ones still
 * run.
 */
#pragma once

// Small textures of the writers' worked examples.

#include "tga_test_util.h"

namespace tga::test {

struct WriterCase {
  const char* what;
  fixtures::SshFile file;
  std::string expected;  // the whole output file, hex
};

inline fixtures::SshFile paletted(std::uint16_t w, std::uint16_t h, const std::string& indices,
                                 std::vector<fixtures::Rgba> entries, std::uint16_t colours) {
  fixtures::SshFile f;
  f.pixelType = 2;
  f.width = w;
  f.height = h;
  f.pixelData = hex(indices);
  f.paletteEntries = std::move(entries);
  // Set apart from the number of entries, so a case can declare fewer colours than the palette
  // holds.
  f.paletteColours = colours;
  return f;
}

inline fixtures::SshFile truecolor(std::uint32_t type, std::uint16_t w, std::uint16_t h, const std::string& pixels) {
  fixtures::SshFile f;
  f.pixelType = type;
  f.width = w;
  f.height = h;
  f.pixelData = hex(pixels);
  return f;
}

inline void expect_output(const std::vector<WriterCase>& cases, OutputMode mode) {
  for (const auto& c : cases) {
    const Bytes out = convert(fixtures::make_ssh(c.file), mode);
    // Passing the expected text through hex and back drops its spacing, so cases may group bytes
    // freely.
    EXPECT_EQ(to_hex(out), to_hex(hex(c.expected))) << c.what;
  }
}

}  // namespace tga::test
