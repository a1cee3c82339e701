// Pixels back into textures: every texture of the image tests, turned into a
// PNG, read back and packed into its own file, gives the file unchanged; an
// edit changes only the pixels edited; colours a palette lacks are refused
// or, when asked, take the nearest entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "bytes/text.h"
#include "grimkit/image_read.h"
#include "grimkit/texture_image.h"
#include "grimkit/texture_pack.h"
#include "ssh_fixture.h"
#include "texture_cases.h"

namespace {

using grimkit::fixtures::Bytes;

grimkit::RgbaPixels picture_of(const Bytes& file, unsigned index) {
  std::vector<std::uint8_t> png;
  std::string error;
  EXPECT_TRUE(grimkit::texture_image_to_png(file, index, png, error)) << error;
  grimkit::RgbaPixels pixels;
  EXPECT_TRUE(grimkit::read_image(png, pixels, error)) << error;
  return pixels;
}

TEST(TexturePack, EveryTextureTakesBackItsOwnPictureUnchanged) {
  for (const auto& c : grimkit::fixtures::texture_cases()) {
    SCOPED_TRACE(c.name);
    Bytes packed = c.file;
    std::string error;
    ASSERT_TRUE(grimkit::pack_texture_image(packed, c.index, picture_of(c.file, c.index), false, error)) << error;
    EXPECT_TRUE(packed == c.file);
  }
}

// The bytes where `a` and `b` differ.
std::size_t differences(const Bytes& a, const Bytes& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(TexturePack, AnEditChangesOnlyItsPixelAndColoursMustFitThePalette) {
  const Bytes file = grimkit::fixtures::make_multi_ssh(grimkit::fixtures::entries_of(grimkit::fixtures::four_kinds()));
  for (unsigned index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    grimkit::RgbaPixels pixels = picture_of(file, index);
    std::string error;
    // Pixel 1 takes the colour of pixel 0: a colour the image already has.
    std::copy_n(pixels.rgba.begin(), 4, pixels.rgba.begin() + 4);
    const bool already_same = std::equal(pixels.rgba.begin(), pixels.rgba.begin() + 4, picture_of(file, index).rgba.begin() + 4);
    Bytes packed = file;
    ASSERT_TRUE(grimkit::pack_texture_image(packed, index, pixels, false, error)) << error;
    EXPECT_LE(differences(file, packed), already_same ? 0u : 4u);
    EXPECT_EQ(picture_of(packed, index).rgba, pixels.rgba);
    for (unsigned other = 0; other < 4; ++other) {
      if (other != index) {
        EXPECT_EQ(picture_of(packed, other).rgba, picture_of(file, other).rgba);
      }
    }

    // A colour no palette holds.
    pixels.rgba[8] = 0x01, pixels.rgba[9] = 0x02, pixels.rgba[10] = 0x03, pixels.rgba[11] = 0xFF;
    packed = file;
    const bool paletted = index < 2;
    EXPECT_EQ(grimkit::pack_texture_image(packed, index, pixels, false, error), !paletted) << error;
    if (paletted) {
      EXPECT_EQ(error, "pixel (2, 0) has the colour #010203FF, which is not in the palette of image " +
                           std::to_string(index) + " (--nearest takes the nearest colour of the palette)");
      ASSERT_TRUE(grimkit::pack_texture_image(packed, index, pixels, true, error)) << error;
      EXPECT_LE(differences(file, packed), 2u);
    }
  }
}

TEST(TexturePack, RefusesPicturesThatDoNotFit) {
  const Bytes file = grimkit::fixtures::make_multi_ssh(grimkit::fixtures::entries_of(grimkit::fixtures::four_kinds()));
  grimkit::RgbaPixels pixels = picture_of(file, 2);  // 24-bit
  std::string error;
  Bytes packed = file;
  pixels.rgba[3] = 0x80;
  EXPECT_FALSE(grimkit::pack_texture_image(packed, 2, pixels, false, error));
  EXPECT_EQ(error, "pixel (0, 0) is not opaque (" + grim::format_text("#%02X%02X%02X80", pixels.rgba[0], pixels.rgba[1], pixels.rgba[2]) +
                       "), and image 2 of the texture has no alpha");
  pixels.width += 1;
  EXPECT_FALSE(grimkit::pack_texture_image(packed, 2, pixels, false, error));
  EXPECT_EQ(error, grim::format_text("the picture is %ux%u, image 2 of the texture is %ux%u", pixels.width,
                                     pixels.height, pixels.width - 1, pixels.height));
  EXPECT_FALSE(grimkit::pack_texture_image(packed, 9, picture_of(file, 0), false, error));
  EXPECT_EQ(error, "no image 9 (the directory holds 4)");
  EXPECT_TRUE(packed == file);
}

}  // namespace

namespace {

// --nearest measures the distance in all four channels, alpha included, and
// of palette entries at one distance takes the first.
TEST(TexturePack, NearestWeighsAlphaAndTakesTheFirstOfEquals) {
  using pigmentor::fixtures::Rgba;
  const std::vector<Rgba> palette = {
      {0, 0, 0, 0xFF}, {0, 0, 0, 0x00}, {100, 0, 0, 0xFF}, {120, 0, 0, 0xFF}, {10, 10, 10, 0x80}, {10, 10, 10, 0x82}};
  pigmentor::fixtures::Picture picture{static_cast<int>(palette.size()), 1, {}};
  for (const Rgba& colour : palette) picture.rgba.insert(picture.rgba.end(), colour.begin(), colour.end());
  struct Case {
    Rgba colour;  // of pixel 0
    Rgba taken;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0x10}, {0, 0, 0, 0x00}},        // nearest by alpha, though black as entry 0
      {{0, 0, 0, 0xF0}, {0, 0, 0, 0xFF}},
      {{2, 1, 0, 0x70}, {10, 10, 10, 0x80}},     // 64+81+100+16² against 4+1+112² for black
      {{110, 0, 0, 0xFF}, {100, 0, 0, 0xFF}},    // halfway: the first
      {{111, 0, 0, 0xFF}, {120, 0, 0, 0xFF}},
      {{10, 10, 10, 0x81}, {10, 10, 10, 0x80}},  // halfway in alpha alone: the first
      {{10, 10, 11, 0x81}, {10, 10, 10, 0x80}},
  };
  for (const auto& file : {pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_4bit(picture)),
                           pigmentor::fixtures::make_ssh(pigmentor::fixtures::ssh_8bit(picture))}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(grim::format_text("#%02X%02X%02X%02X", c.colour[0], c.colour[1], c.colour[2], c.colour[3]));
      grimkit::RgbaPixels pixels = picture_of(file, 0);
      std::copy(c.colour.begin(), c.colour.end(), pixels.rgba.begin());
      Bytes packed = file;
      std::string error;
      ASSERT_TRUE(grimkit::pack_texture_image(packed, 0, pixels, true, error)) << error;
      const grimkit::RgbaPixels back = picture_of(packed, 0);
      EXPECT_EQ((Rgba{back.rgba[0], back.rgba[1], back.rgba[2], back.rgba[3]}), c.taken);
      EXPECT_TRUE(std::equal(back.rgba.begin() + 4, back.rgba.end(), picture.rgba.begin() + 4));
    }
  }
}

}  // namespace
