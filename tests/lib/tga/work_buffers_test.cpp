// The work buffers that the writers need for each pixel type and output
// mode.
#include <gtest/gtest.h>

#include "tga_test_util.h"

namespace tga {
namespace {

struct BufferCase {
  const char* what;
  std::uint32_t type;
  std::uint16_t width, height;  // no block size: the type gives the pixel bytes
  std::size_t entries;
  OutputMode mode;
  std::size_t workBytes;
  bool workIsPixels;
  std::size_t packBytes;  // 0: no packBuffer
};

TEST(WorkBuffers, SizedByPixelTypeAndMode) {
  const auto S = OutputMode::Shrink, A = OutputMode::AsIs, T = OutputMode::TruecolorUpsideDown;
  const BufferCase cases[] = {
      // 4 x 4 4-bit: 8 pixel bytes, expanded to 16 indices.
      {"4-bit shrink", 1, 4, 4, 16, S, 16, false, 32},
      {"4-bit as-is", 1, 4, 4, 16, A, 16, false, 0},
      {"4-bit upside-down", 1, 4, 4, 16, T, 16, false, 64},
      // 4 x 4 8-bit: the indices are used where they were read.
      {"8-bit shrink", 2, 4, 4, 4, S, 16, true, 32},
      {"8-bit as-is", 2, 4, 4, 4, A, 16, true, 0},
      {"8-bit upside-down", 2, 4, 4, 4, T, 16, true, 64},
      {"8-bit upside-down without palette entries", 2, 4, 4, 0, T, 16, true, 64},
      // 2 x 2 truecolor.
      {"24-bit shrink", 4, 2, 2, 0, S, 12, false, 24},
      {"24-bit as-is", 4, 2, 2, 0, A, 12, false, 0},
      {"24-bit upside-down", 4, 2, 2, 0, T, 12, false, 0},
      {"32-bit shrink", 5, 2, 2, 0, S, 16, false, 32},
      {"32-bit upside-down", 5, 2, 2, 0, T, 16, false, 0},
  };
  for (const auto& c : cases) {
    fixtures::SshFile f;
    f.pixelType = c.type;
    f.width = c.width;
    f.height = c.height;
    const std::size_t count = std::size_t{c.width} * c.height;
    f.pixelData.assign(c.type == 1 ? (count + 1) / 2 : c.type == 2 ? count : count * (c.type == 4 ? 3 : 4), 0);
    f.paletteEntries.assign(c.entries, {0, 0, 0, 0xFF});
    f.paletteColours = static_cast<std::uint16_t>(c.entries);
    auto loaded = test::load(fixtures::make_ssh(f));
    ASSERT_TRUE(loaded.read.ok()) << c.what;
    SshTexture& t = loaded.texture;
    ASSERT_TRUE(prepare_work_pixels(t).ok()) << c.what;
    ASSERT_TRUE(prepare_pack_buffer(t, c.mode).ok()) << c.what;
    EXPECT_EQ(t.workPixels.size(), c.workBytes) << c.what;
    EXPECT_EQ(t.workPixels.data() == t.pixels.span().data(), c.workIsPixels) << c.what;
    EXPECT_EQ(t.packBuffer.empty() ? 0 : t.packBuffer.size(), c.packBytes) << c.what;
    release_texture(t);
    EXPECT_TRUE(t.pixels.empty() && t.workBuffer.empty() && t.packBuffer.empty() && t.workPixels.empty()) << c.what;
  }
}

}  // namespace
}  // namespace tga
