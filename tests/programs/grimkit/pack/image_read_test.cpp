// grimkit's choice of image reader: a file that begins with the PNG
// signature is read as PNG, one that begins as a TGA header of a known type
// as TGA, and a refusal comes back in the reader's own words; anything else
// is no picture of either kind.
#include <gtest/gtest.h>

#include "grimkit/image_read.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A TGA, grey, 8 bits, one row: 18-byte header, the pixels.
Bytes grey_tga(const Bytes& pixels) {
  Bytes tga(18, 0);
  tga[2] = 3;
  tga[12] = static_cast<std::uint8_t>(pixels.size());
  tga[14] = 1;
  tga[16] = 8;
  for (const std::uint8_t p : pixels) tga.push_back(p);
  return tga;
}

TEST(ImageRead, ChoosesTheReaderByThePngSignature) {
  const Bytes tga = grey_tga({0x42});
  struct Case {
    const char* what;
    Bytes file;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {"a TGA", tga, ""},
      {"a TGA header cut short", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, "it is too short for a TGA header"},
      {"two bytes", {0, 0}, "it is too short for a TGA header"},
      {"a TGA of an unknown type", {0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 0}, "not a PNG or TGA picture"},
      {"ten zero bytes", Bytes(10, 0), "not a PNG or TGA picture"},
      {"the signature alone", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "it ends before its IEND chunk"},
      {"a signature with one byte changed", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "not a PNG or TGA picture"},
      {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}, "not a PNG or TGA picture"},
      {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3B},
       "not a PNG or TGA picture"},
      {"a BMP", {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 1, 0, 0, 0}, "not a PNG or TGA picture"},
  };
  for (const Case& c : cases) {
    grimkit::RgbaPixels image;
    std::string error;
    EXPECT_EQ(grimkit::read_image(c.file, image, error), *c.error == '\0') << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  grimkit::RgbaPixels image;
  std::string error;
  ASSERT_TRUE(grimkit::read_image(tga, image, error)) << error;
  EXPECT_EQ(image.rgba, (Bytes{0x42, 0x42, 0x42, 255}));
}

// A picture read for a texture image must have its size; pack's words for
// one that has not, whichever reader refused it.
TEST(ImageRead, RefusesAPictureOfAnotherSizeThanItsTextureImage) {
  const Bytes tga = grey_tga({0x10, 0x20});
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1,
                     8, 0, 0, 0, 0, 0x3A, 0x7E, 0x9B, 0x55, 0, 0, 0, 10, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0x60, 0,
                     0, 0, 2, 0, 1, 0x48, 0xAF, 0xA4, 0x71, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  struct Case {
    const char* what;
    const Bytes& file;
    grimkit::PictureTarget target;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {"a TGA of the size", tga, {0, 2, 1}, ""},
      {"a TGA of another width", tga, {4, 3, 1}, "the picture is 2x1, image 4 of the texture is 3x1"},
      {"a TGA of another height", tga, {0, 2, 2}, "the picture is 2x1, image 0 of the texture is 2x2"},
      {"a PNG of the size", png, {0, 1, 1}, ""},
      {"a PNG of another size", png, {12, 16, 8}, "the picture is 1x1, image 12 of the texture is 16x8"},
  };
  for (const Case& c : cases) {
    grimkit::RgbaPixels image;
    std::string error;
    EXPECT_EQ(grimkit::read_image(c.file, c.target, image, error), *c.error == '\0') << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    if (*c.error == '\0') {
      EXPECT_EQ(image.rgba.size(), std::size_t{c.target.width} * c.target.height * 4) << c.what;
    }
  }
}

}  // namespace
